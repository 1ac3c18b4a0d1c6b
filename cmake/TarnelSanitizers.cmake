# TARNEL_SANITIZE applies to everything built here, third-party code is not rebuilt.
if(TARNEL_SANITIZE)
  string(REPLACE ";" "," _tarnel_san "${TARNEL_SANITIZE}")
  add_compile_options(-fsanitize=${_tarnel_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_tarnel_san})
endif()
