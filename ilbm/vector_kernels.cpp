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
#endif

}  // namespace

const VectorKernels& vectorKernelsFor(int32_t level) {
#if ILBM_SIMD
    if (level >= VECTOR_SSE2) return SSE2_KERNELS;
#else
    (void)level;
#endif
    return SCALAR_KERNELS;
}
