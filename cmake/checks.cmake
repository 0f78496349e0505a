# The builds' cross-check and the soak runs (make crosscheck, make soak).

# clang's -Wconversion also warns of changes of signedness, which g++'s does not do in
# C++; the clang build of the cross-check keeps to the warnings of the g++ builds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()

# The soak run's counter of the Windows program's GDI and USER objects, run beside it in
# the same wine prefix (tests/soak/soak.sh).
if(WIN32 AND ORBIVANE_TESTS)
  add_executable(orbivane-guiresources tests/soak/gui_resources.cpp)
  target_link_libraries(orbivane-guiresources PRIVATE user32)
endif()
