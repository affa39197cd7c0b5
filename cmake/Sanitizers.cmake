if(ILBM_SANITIZE)
  add_compile_options(-fsanitize=${ILBM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ILBM_SANITIZE})
endif()
