# The builds' cross-check and the soak runs (make crosscheck, make soak).

# clang's -Wconversion also warns of changes of signedness, which g++'s does not do in
# C++; the clang build of the cross-check keeps to the warnings of the g++ builds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
