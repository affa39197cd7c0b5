// The ByteRun1 packer's two scans with SSE2: sixteen bytes compared at a time.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include "ilbm/vector_kernels.h"

namespace {

inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

uint32_t runLengthSse2(const uint8_t* source, uint32_t limit) {
    const __m128i pattern = _mm_set1_epi8(char(source[0]));
    uint32_t length = 1;
    for (; length + 16 <= limit; length += 16) {
        const uint32_t same =
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load(source + length), pattern)));
        if (same != 0xFFFF) return length + uint32_t(__builtin_ctz(~same));
    }
    return length + runLengthPortable(source + length - 1, limit - length + 1) - 1;
}

uint32_t findThreeEqualSse2(const uint8_t* source, uint32_t from, uint32_t end) {
    uint32_t i = from;
    for (; i + 18 <= end; i += 16) {
        const __m128i next = load(source + i + 1);
        const __m128i three = _mm_and_si128(_mm_cmpeq_epi8(load(source + i), next),
                                            _mm_cmpeq_epi8(next, load(source + i + 2)));
        const uint32_t found = uint32_t(_mm_movemask_epi8(three));
        if (found != 0) return i + uint32_t(__builtin_ctz(found));
    }
    return findThreeEqualPortable(source, i, end);
}
