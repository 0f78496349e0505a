# stb_image_write (Debian's libstb-dev): the PNG writer of both builds, header-only, so
# the cross build compiles it too. Only its own directory goes on the include path (never
# /usr/include, which would hand the host's C headers to mingw), as a system directory so
# that the library's code is kept out of our warnings. The directory is passed on to what
# links the headless window: the tests read PNG files back with the companion stb_image.
find_path(ORBIVANE_STB_INCLUDE_DIR stb_image_write.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ORBIVANE_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb_image_write.h not found in /usr/include/stb: install libstb-dev")
endif()
target_include_directories(orbivane_headless SYSTEM PUBLIC ${ORBIVANE_STB_INCLUDE_DIR})
