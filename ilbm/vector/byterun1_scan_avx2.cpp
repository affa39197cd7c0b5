// The ByteRun1 packer's scan with AVX2: a word of the mask, 32 neighbours, in one comparison.
// Compiled with -mavx2; called only through the AVX2 kernel table.
#include <immintrin.h>

#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr uint32_t WORD_BITS = 32;

}  // namespace

void markEqualNeighboursAvx2(const uint8_t* source, uint32_t length, uint32_t* mask) {
    uint32_t k = 0;
    // Whole words while the byte after the word's last is in the stream: the loads stay in it.
    for (; WORD_BITS * k + WORD_BITS < length; ++k) {
        const uint8_t* p = source + WORD_BITS * k;
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        mask[k] = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, next)));
    }
    markEqualNeighboursSse2(source + WORD_BITS * k, length - WORD_BITS * k, mask + k);
}
