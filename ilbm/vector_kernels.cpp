#include "ilbm/vector_kernels.h"

namespace {

int32_t noColumns(const uint8_t* const*, int32_t, int32_t, uint8_t*) { return 0; }
int32_t noGroups(const uint8_t*, int32_t, int32_t, uint8_t* const*) { return 0; }

// Constant tables: nothing here changes after the program is loaded.
constexpr VectorKernels SCALAR_KERNELS = {noColumns, noColumns, noGroups, findThreeEqualPortable,
                                          runLengthPortable};
#if ILBM_SIMD
constexpr VectorKernels SSE2_KERNELS = {mergeColumnsSse2, mergeValuesSse2, splitGroupsSse2,
                                        findThreeEqualSse2, runLengthSse2};
// A level without a version of its own of a kernel takes the one of the level below.
constexpr VectorKernels SSSE3_KERNELS = SSE2_KERNELS;
constexpr VectorKernels AVX2_KERNELS = SSSE3_KERNELS;
#endif

}  // namespace

const VectorKernels& vectorKernelsFor(int32_t level) {
#if ILBM_SIMD
    if (level >= VECTOR_AVX2) return AVX2_KERNELS;
    if (level >= VECTOR_SSSE3) return SSSE3_KERNELS;
    if (level >= VECTOR_SSE2) return SSE2_KERNELS;
#else
    (void)level;
#endif
    return SCALAR_KERNELS;
}
