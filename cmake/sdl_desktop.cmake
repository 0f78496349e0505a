# The SDL2 window on the desktop: the unit tests of its scale arithmetic, the Wayland
# tests' virtual pointer (only where libwayland-client is found) and the benchmark of the
# ways of presenting a picture. Included at the end of CMakeLists.txt.

if(TARGET orbivane_tests)
  # Plain C++ without SDL: tested with the rest of the units.
  target_sources(orbivane_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/sdl2/desktop_scale.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/platform/sdl2/pixel_pack.cpp)
endif()

if(ORBIVANE_SDL2 AND ORBIVANE_TESTS AND NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET wayland-client)
  endif()
  if(WAYLAND_CLIENT_FOUND)
    # Put next to orbivane, where tests/e2e finds it.
    add_executable(orbivane-wlpointer tests/e2e/wl_pointer.cpp)
    target_link_libraries(orbivane-wlpointer PRIVATE PkgConfig::WAYLAND_CLIENT)
  endif()
endif()

if(ORBIVANE_SDL2 AND ORBIVANE_BENCH)
  add_executable(bench_present bench/sdl/present_bench.cpp platform/sdl2/sdl_present.cpp
                 platform/sdl2/desktop_scale.cpp)
  target_link_libraries(bench_present PRIVATE orbivane_headless SDL2::SDL2 benchmark::benchmark)
endif()
