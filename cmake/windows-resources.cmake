# The resources of the Windows programs (orbivane.exe and orbivane-replay.exe), compiled
# with mingw's windres: the icon group made at build time from the program's icon drawing
# (16, 24, 32, 48, 64 px as 32-bit images and 256 px PNG-compressed, the images of the
# Linux icon theme), the version information from project() and the application manifest.
# Also: the .exe files carry no link time, so the same tree gives the same bytes.
enable_language(RC)
set(ICONGEN ${CMAKE_CURRENT_BINARY_DIR}/host/orbivane-icongen)  # made by orbivane_host_tools
set(ICONGEN_DEPENDS ${ICONGEN} orbivane_host_tools)
find_program(ORBIVANE_ICOTOOL icotool REQUIRED)  # icoutils

set(_res ${CMAKE_CURRENT_BINARY_DIR}/resources)
set(ORBIVANE_ICO_SIZES 16 24 32 48 64 256)
set(_pngs "")
set(_icotool_args -c -b 32 -o ${_res}/orbivane.ico)
foreach(size ${ORBIVANE_ICO_SIZES})
  list(APPEND _pngs ${_res}/icon-${size}.png)
  if(size EQUAL 256)
    list(APPEND _icotool_args --raw=${_res}/icon-${size}.png)
  else()
    list(APPEND _icotool_args ${_res}/icon-${size}.png)
  endif()
endforeach()
set(_icongen_commands "")
foreach(size ${ORBIVANE_ICO_SIZES})
  list(APPEND _icongen_commands COMMAND ${ICONGEN} ${size} ${_res}/icon-${size}.png)
endforeach()
add_custom_command(OUTPUT ${_res}/orbivane.ico ${_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_res}
  ${_icongen_commands}
  COMMAND ${ORBIVANE_ICOTOOL} ${_icotool_args}
  DEPENDS ${ICONGEN_DEPENDS}
  COMMENT "Drawing the icon into ${_res}/orbivane.ico" VERBATIM)
add_custom_target(orbivane_icon DEPENDS ${_res}/orbivane.ico)

set(ORBIVANE_ICO ${_res}/orbivane.ico)
set(ORBIVANE_MANIFEST ${_res}/orbivane.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/orbivane.manifest.in ${ORBIVANE_MANIFEST} @ONLY)

# orbivane_resources(TARGET DESCRIPTION): the resource script of one program.
function(orbivane_resources target description)
  set(ORBIVANE_RC_NAME ${target})
  set(ORBIVANE_RC_FILENAME ${target}.exe)
  set(ORBIVANE_RC_DESCRIPTION ${description})
  set(rc ${_res}/${target}.rc)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/orbivane.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ORBIVANE_ICO};${ORBIVANE_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(${target} orbivane_icon)
  target_link_options(${target} PRIVATE LINKER:--no-insert-timestamp)
endfunction()

orbivane_resources(orbivane-replay "Orbivane headless driver: replays mouse events and writes the pictures")
if(TARGET orbivane)
  orbivane_resources(orbivane "Orbivane: the Mandelbrot set and the Julia set of the c under the mouse")
  include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
endif()
