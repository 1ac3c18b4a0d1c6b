# LLVM's linker when the toolchain can use it: the test programs and benchmarks
# link a dozen static libraries with their debug information, which GNU ld took
# about 3 s per program for and lld takes under half a second. The Windows build
# (cross-compiled) keeps its toolchain's own linker.
option(TARNEL_LLD "Link with lld when the compiler accepts -fuse-ld=lld" ON)
if(TARNEL_LLD AND NOT CMAKE_CROSSCOMPILING)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TARNEL_HAVE_LLD)
  if(TARNEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
