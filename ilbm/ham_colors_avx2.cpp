// Hold-and-modify colours of 6-plane values with AVX2, thirty-two pixels at a time, each 128-bit
// half a block of sixteen.
//
// For each component, the high four bits of a pixel come from the last pixel at or before it
// that set the component (a base colour, or a modification of that component), and the low four
// bits from the last base colour at or before it; a pixel with neither in its block takes them
// from the pixel before the block. In a block, "the last one at or before" is a prefix maximum
// over the position (plus 1) of the pixels that set, in four shift-and-max steps; pshufb then
// fetches the value from that position, and 0 (none in the block) fetches nothing, so that the
// pixel before the block fills in. The pixels of the upper half that take from the pixel
// before their block are then given the last pixel of the lower half.
//
// The same steps on 128-bit vectors (SSSE3) ran slower than the portable loop, so this is the
// only vector version.
// Compiled with -mavx2; called only through the AVX2 kernel table.
#include <immintrin.h>

#include "ilbm/pixel_spread_avx2.h"
#include "ilbm/vector_kernels.h"

namespace {

// Per byte: 0 where no pixel of the half at or before sets, otherwise 1 + the position in the
// half of the last one that does.
inline __m256i lastSetter(__m256i sets) {
    __m256i at = _mm256_and_si256(
        sets, _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4,
                               5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 1));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 2));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 4));
    return _mm256_max_epu8(at, _mm256_slli_si256(at, 8));
}

inline __m256i bothHalves(const uint8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

}  // namespace

int32_t hamSixColorsAvx2(const uint8_t* values, int32_t count, const HamSixTables* tables,
                         uint32_t* pixel, uint8_t* out) {
    const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastByte = _mm256_set1_epi8(15);
    __m256i high[3], low[3], before[3];  // before: the pixel before the lower half, in that half
    for (int32_t c = 0; c < 3; ++c) {
        high[c] = bothHalves(tables->high[c]);
        low[c] = bothHalves(tables->low[c]);
        before[c] = _mm256_zextsi128_si256(_mm_set1_epi8(char(*pixel >> (8 * c))));
    }
    // Per control code (pshufb index), whether it sets the component: code 0 (a base colour)
    // sets all three, 1, 2 and 3 modify blue, red and green (components 0, 2 and 1).
    const __m256i setters[3] = {
        _mm256_setr_epi8(-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi8(-1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0),
        _mm256_setr_epi8(-1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, -1, 0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0, 0, 0, 0)};

    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x));
        const __m256i control = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(3));
        const __m256i data = _mm256_and_si256(v, lowNibbles);
        const __m256i isBase = _mm256_cmpeq_epi8(control, zero);
        // Index of the base colour for pshufb, none (high bit) where the pixel modifies.
        const __m256i baseIndex =
            _mm256_or_si256(data, _mm256_andnot_si256(isBase, _mm256_set1_epi8(-128)));
        const __m256i modified = _mm256_andnot_si256(isBase, _mm256_slli_epi16(data, 4));
        const __m256i lastBase = lastSetter(isBase);
        const __m256i fromBase = _mm256_sub_epi8(lastBase, one);
        // Where no base colour is in the half so far, the low bits are the pixel's before it.
        const __m256i keptLow = _mm256_and_si256(_mm256_cmpeq_epi8(lastBase, zero), lowNibbles);
        __m256i result[3];
        for (int32_t c = 0; c < 3; ++c) {
            const __m256i sets = _mm256_shuffle_epi8(setters[c], control);
            const __m256i last = lastSetter(sets);
            const __m256i setHigh =
                _mm256_or_si256(_mm256_shuffle_epi8(high[c], baseIndex), modified);
            const __m256i setLow = _mm256_shuffle_epi8(low[c], baseIndex);
            const __m256i kept = _mm256_or_si256(_mm256_cmpeq_epi8(last, zero), keptLow);
            const __m256i own =
                _mm256_or_si256(_mm256_shuffle_epi8(setHigh, _mm256_sub_epi8(last, one)),
                                _mm256_shuffle_epi8(setLow, fromBase));
            // The lower half is done; the upper half's pixel before its block is the lower
            // half's last.
            const __m256i lower = _mm256_or_si256(own, _mm256_and_si256(before[c], kept));
            const __m256i lowerLast =
                _mm256_shuffle_epi8(_mm256_permute2x128_si256(lower, lower, 0x08), lastByte);
            result[c] = _mm256_or_si256(lower, _mm256_and_si256(lowerLast, kept));
            // The upper half's last pixel, in the lower half, for the next block.
            before[c] = _mm256_shuffle_epi8(_mm256_permute2x128_si256(result[c], result[c], 0x81),
                                            lastByte);
        }
        spreadThreeComponents(result, out + 3 * x);
    }
    if (x > 0)
        *pixel = uint32_t(_mm256_cvtsi256_si32(before[0]) & 0xFF) |
                 uint32_t(_mm256_cvtsi256_si32(before[1]) & 0xFF) << 8 |
                 uint32_t(_mm256_cvtsi256_si32(before[2]) & 0xFF) << 16;
    return x;
}
