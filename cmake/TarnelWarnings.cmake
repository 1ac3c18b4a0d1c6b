# Warnings every project target gets; warnings are not errors.
add_library(tarnel_warnings INTERFACE)
target_compile_options(tarnel_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
# RapidJSON's member iterators compare through member templates that C++20's
# reversed candidates make ambiguous: clang (the fuzz build) warns at every
# FindMember() == MemberEnd() of the code, about the library's operators.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tarnel_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-ambiguous-reversed-operator>)
endif()
