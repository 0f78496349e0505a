# clang's -Wconversion also warns of changes of signedness, which g++'s does not do in
# C++; clang builds (the cross-check's build/clang) keep to the warnings of the g++ builds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
