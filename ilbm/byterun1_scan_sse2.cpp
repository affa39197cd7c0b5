// The ByteRun1 packer's scan with SSE2: sixteen neighbours compared at a time.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include "ilbm/vector_kernels.h"

namespace {

constexpr uint32_t WORD_BITS = 32;

inline uint32_t equalNext16(const uint8_t* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(here, next)));
}

}  // namespace

void markEqualNeighboursSse2(const uint8_t* source, uint32_t length, uint32_t* mask) {
    uint32_t k = 0;
    // Whole words while the byte after the word's last is in the stream: the loads stay in it.
    for (; WORD_BITS * k + WORD_BITS < length; ++k) {
        const uint8_t* p = source + WORD_BITS * k;
        mask[k] = equalNext16(p) | equalNext16(p + 16) << 16;
    }
    markEqualNeighboursPortable(source + WORD_BITS * k, length - WORD_BITS * k, mask + k);
}
