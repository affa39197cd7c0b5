#include "ilbm/vector/vector_kernels.h"

namespace {

int32_t noColumns(const uint8_t* const*, int32_t, int32_t, uint8_t*) { return 0; }
int32_t noGroups(const uint8_t*, int32_t, int32_t, uint8_t* const*) { return 0; }
int32_t noPixels(const uint8_t*, int32_t, int32_t, const HamTables*, uint32_t*, uint8_t*) {
    return 0;
}

// Constant tables: nothing here changes after the program is loaded.
constexpr VectorKernels SCALAR_KERNELS = {
    noColumns, noColumns, noGroups, markEqualNeighboursPortable, noPixels, unpackGroupsPortable};
#if ILBM_SIMD
constexpr VectorKernels SSE2_KERNELS = {mergeColumnsSse2,        mergeValuesSse2, splitGroupsSse2,
                                        markEqualNeighboursSse2, noPixels,        unpackGroupsSse2};
// A level takes the kernels of the level below where it has no version of its own.
constexpr VectorKernels SSSE3_KERNELS = {mergeColumnsSsse3,        SSE2_KERNELS.mergeValues,
                                         SSE2_KERNELS.splitGroups, SSE2_KERNELS.markEqualNeighbours,
                                         SSE2_KERNELS.hamColors,   SSE2_KERNELS.unpackGroups};
constexpr VectorKernels AVX2_KERNELS = {mergeColumnsAvx2,        mergeValuesAvx2, splitGroupsAvx2,
                                        markEqualNeighboursAvx2, hamColorsAvx2,   unpackGroupsAvx2};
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
