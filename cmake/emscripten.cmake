# WebAssembly with Debian's emscripten (em++ 3.1.6, no SDK, no ports): its own toolchain
# file, with every compile and link run where node finds acorn (Debian installs it under
# /usr/share/nodejs, where the nodejs here does not look unless NODE_PATH says so).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# WebAssembly SIMD, saturating float-to-int conversions, bulk memory and sign extension: in
# every current browser since 2021 (Safari 15). SIMD lets the double loops vectorise, the
# conversions need no range checks around them; with link-time optimisation across the
# layers the driver ran 4 % faster than with SIMD alone. The compatibility header for the
# library of emscripten 3.1.6 comes first in every source.
get_filename_component(_orbivane_source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -mnontrapping-fptoint -mbulk-memory -msign-ext -flto -include ${_orbivane_source}/platform/web/libcxx_compat.h")
