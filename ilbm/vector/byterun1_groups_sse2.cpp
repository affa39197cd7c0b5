// The ByteRun1 unpacker's loop over whole groups with SSE2: a group is written as four
// 16-byte blocks, and four more where it is longer than 64 bytes, so that only the longest
// groups (a few in a hundred in photographs) take a branch on their length. Compiled with -msse2;
// called only through the SSE2 kernel table.
#include <emmintrin.h>

#include "ilbm/vector/byterun1_groups.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t HALF = 64;

inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline void copyHalf(uint8_t* to, const uint8_t* from) {
    for (int32_t i = 0; i < HALF; i += 16)
        store(to + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
}

inline void fillHalf(uint8_t* to, __m128i run) {
    for (int32_t i = 0; i < HALF; i += 16) store(to + i, run);
}

struct Sse2Blocks {
    static void copy(uint8_t* to, const uint8_t* from, int32_t length) {
        copyHalf(to, from);
        if (length > HALF) copyHalf(to + HALF, from + HALF);
    }
    static void fill(uint8_t* to, uint8_t value, int32_t length) {
        const __m128i run = _mm_set1_epi8(char(value));
        fillHalf(to, run);
        if (length > HALF) fillHalf(to + HALF, run);
    }
};

}  // namespace

int32_t unpackGroupsSse2(const uint8_t* packed, int32_t available, uint8_t* out, int32_t count,
                         int32_t* produced) {
    return unpackWholeGroups<Sse2Blocks>(packed, available, out, count, produced);
}
