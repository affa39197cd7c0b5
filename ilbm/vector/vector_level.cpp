#include "ilbm/vector/vector_level.h"

#if ILBM_SIMD
#include <cpuid.h>
#endif

namespace {

#if ILBM_SIMD
constexpr uint32_t CPUID_SSE2 = 1u << 26;     // leaf 1, EDX
constexpr uint32_t CPUID_SSSE3 = 1u << 9;     // leaf 1, ECX
constexpr uint32_t CPUID_OSXSAVE = 1u << 27;  // leaf 1, ECX: xgetbv may be used
constexpr uint32_t CPUID_AVX = 1u << 28;      // leaf 1, ECX
constexpr uint32_t CPUID_AVX2 = 1u << 5;      // leaf 7 subleaf 0, EBX
// XCR0: the operating system saves xmm (bit 1) and the upper halves of ymm (bit 2).
constexpr uint32_t XCR0_XMM_YMM = (1u << 1) | (1u << 2);

// The low word of XCR0. Only called when cpuid reports OSXSAVE, so the instruction exists;
// written as an instruction here so that this file needs no -mxsave.
uint32_t extendedControlRegister0() {
    uint32_t low = 0, high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    (void)high;
    return low;
}

bool hasAvx2(uint32_t leaf1Ecx) {
    if ((leaf1Ecx & (CPUID_OSXSAVE | CPUID_AVX)) != (CPUID_OSXSAVE | CPUID_AVX)) return false;
    if ((extendedControlRegister0() & XCR0_XMM_YMM) != XCR0_XMM_YMM) return false;
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & CPUID_AVX2) != 0;
}
#endif

}  // namespace

VectorLevel detectVectorLevel() {
#if ILBM_SIMD
    // __get_cpuid from <cpuid.h> is inline code: no runtime library and nothing run at load
    // time (unlike __builtin_cpu_supports, whose answers a constructor fills in). On 32-bit
    // x86 it first checks that the processor has the instruction at all, and
    // __get_cpuid_count that the leaf exists.
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (edx & CPUID_SSE2) == 0)
        return VECTOR_SCALAR;
    if ((ecx & CPUID_SSSE3) == 0) return VECTOR_SSE2;
    if (!hasAvx2(ecx)) return VECTOR_SSSE3;
    return VECTOR_AVX2;
#else
    return VECTOR_SCALAR;
#endif
}
