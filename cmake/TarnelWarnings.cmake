# Warnings every project target gets; warnings are not errors.
add_library(tarnel_warnings INTERFACE)
target_compile_options(tarnel_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic>)
