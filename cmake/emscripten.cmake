# WebAssembly with Debian's emscripten (em++ 3.1.6, no SDK, no ports): its own toolchain
# file, with every compile and link run where node finds acorn (Debian installs it under
# /usr/share/nodejs, where the nodejs here does not look unless NODE_PATH says so).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# WebAssembly SIMD: in every current browser since 2021; lets the double loops vectorise.
# The library's missing std::bit_cast comes first in every source.
get_filename_component(_orbivane_source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -include ${_orbivane_source}/platform/web/libcxx_compat.h")
