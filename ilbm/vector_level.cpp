#include "ilbm/vector_level.h"

#if ILBM_SIMD
#include <cpuid.h>
#endif

namespace {

#if ILBM_SIMD
constexpr uint32_t CPUID_SSE2 = 1u << 26;  // leaf 1, EDX
#endif

}  // namespace

VectorLevel detectVectorLevel() {
#if ILBM_SIMD
    // __get_cpuid from <cpuid.h> is inline code: no runtime library and nothing run at load
    // time. On 32-bit x86 it first checks that the processor has the instruction at all.
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & CPUID_SSE2) == 0)
        return VECTOR_SCALAR;
    return VECTOR_SSE2;
#else
    return VECTOR_SCALAR;
#endif
}
