# The vector kernels: files of ilbm/vector/ named *_sse2.cpp, *_ssse3.cpp or *_avx2.cpp hold the
# versions of the row kernels for one instruction set and are the only files compiled for it
# (such a name anywhere else stops the configuration), so the rest of the module runs on any
# processor of its architecture (32-bit builds included) and the kernels are chosen at run time. ILBM_SIMD=OFF, or a processor other than x86, builds the
# portable code alone.
option(ILBM_SIMD "Build the vector kernels (x86: SSE2), chosen at run time" ON)

if(ILBM_SIMD AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  set(ILBM_SIMD_ACTIVE ON)
else()
  set(ILBM_SIMD_ACTIVE OFF)
endif()

# Takes the vector kernel files out of the list `sources_var` when they are not built, and
# otherwise gives each its instruction set. On 32-bit Windows a host may call with a stack
# aligned to 4 bytes only, so the kernels, which keep vectors on the stack, realign it.
function(ilbm_vector_kernels sources_var target)
  set(sources ${${sources_var}})
  set(kernels ${sources})
  list(FILTER kernels INCLUDE REGEX "_(sse2|ssse3|avx2)\\.cpp$")
  foreach(file ${kernels})
    if(NOT file MATCHES "/ilbm/vector/[^/]+$")
      message(FATAL_ERROR "${file}: instruction-set kernels belong in ilbm/vector/")
    endif()
  endforeach()
  if(NOT ILBM_SIMD_ACTIVE)
    list(FILTER sources EXCLUDE REGEX "_(sse2|ssse3|avx2)\\.cpp$")
    set(${sources_var} ${sources} PARENT_SCOPE)
    target_compile_definitions(${target} PRIVATE ILBM_SIMD=0)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ILBM_SIMD=1)
  foreach(file ${kernels})
    if(file MATCHES "_sse2\\.cpp$")
      set(flags -msse2)
    elseif(file MATCHES "_ssse3\\.cpp$")
      set(flags -mssse3)
    else()
      set(flags -mavx2)
    endif()
    if(WIN32)
      list(APPEND flags -mstackrealign)
    endif()
    set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${flags}")
  endforeach()
endfunction()
