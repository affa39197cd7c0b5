# Every instrumentation flag of the builds is set here: the sanitizers of the whole build
# (ILBM_SANITIZE), and libFuzzer's coverage and entry point for the fuzz targets.
if(ILBM_SANITIZE)
  add_compile_options(-fsanitize=${ILBM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ILBM_SANITIZE})
endif()

# libFuzzer comes with clang. Without it each fuzz target is built as a replay runner only.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ILBM_LIBFUZZER ON)
else()
  set(ILBM_LIBFUZZER OFF)
endif()

# The code a fuzzer explores: built with libFuzzer's coverage instrumentation.
function(ilbm_fuzz_coverage target)
  if(ILBM_LIBFUZZER)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# A libFuzzer binary: libFuzzer's main drives the target's entry point.
function(ilbm_fuzz_target target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()
