# TARNEL_SANITIZE instruments everything built here ("address;undefined" or "thread").
# Third-party code (Qt, Debian's static SQLiteCpp) is not rebuilt: the runtime still
# sees its allocations and locks through interception, but not its memory accesses.
# Reports stop the program: -fno-sanitize-recover here, halt_on_error in scripts/test.
if(TARNEL_SANITIZE)
  set(_tarnel_known_sanitizers address undefined thread leak)
  foreach(_s IN LISTS TARNEL_SANITIZE)
    if(NOT _s IN_LIST _tarnel_known_sanitizers)
      message(FATAL_ERROR "TARNEL_SANITIZE: unknown sanitizer '${_s}' (known: ${_tarnel_known_sanitizers})")
    endif()
  endforeach()
  if("thread" IN_LIST TARNEL_SANITIZE AND ("address" IN_LIST TARNEL_SANITIZE OR "leak" IN_LIST TARNEL_SANITIZE))
    message(FATAL_ERROR "TARNEL_SANITIZE: thread cannot be combined with address or leak")
  endif()

  set(_tarnel_san_flags ${TARNEL_SANITIZE})
  if("undefined" IN_LIST TARNEL_SANITIZE)
    # Not part of "undefined" in GCC, yet a NaN or out-of-range reading cast to an
    # integer is exactly the fault worth catching in this code base.
    list(APPEND _tarnel_san_flags float-cast-overflow)
  endif()
  string(REPLACE ";" "," _tarnel_san "${_tarnel_san_flags}")
  add_compile_options(-fsanitize=${_tarnel_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tarnel_san})
  if("address" IN_LIST TARNEL_SANITIZE)
    # Bounds checks in the standard containers: ASan misses an index that stays
    # inside a vector's capacity but past its size.
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
  endif()
endif()
