// The ByteRun1 packer's scan with SSE2: sixteen neighbours compared at a time.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include "ilbm/vector/vector_kernels.h"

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
    // The word that holds the last byte: its first sixteen bits in one step where the loads
    // stay in the stream, the rest one by one, then the clear words after it.
    const uint32_t first = WORD_BITS * k;
    if (first + 16 < length) {
        const uint8_t* p = source + first;
        uint32_t bits = equalNext16(p);
        for (uint32_t b = 16; first + b + 1 < length; ++b) bits |= uint32_t(p[b] == p[b + 1]) << b;
        mask[k] = bits;
        for (++k; k < byteRun1MaskWordsFor(length); ++k) mask[k] = 0;
        return;
    }
    markEqualNeighboursPortable(source + first, length - first, mask + k);
}
