// Hold-and-modify colours of 6- and 8-plane values with AVX2, thirty-two pixels at a time, each
// 128-bit half a block of sixteen; the last block of a row ends at its last pixel. One kernel
// serves both, shaped by the number of data bits (4 or 6): a modification replaces the
// component's high data bits, a base colour sets all three components from the first 16 or 64
// colour-map entries.
//
// For each component, the high bits of a pixel come from the last pixel at or before it that
// set the component (a base colour, or a modification of that component), and the low bits
// (the 4 or 2 a modification keeps) from the last base colour at or before it; a pixel with
// neither in its block takes them from the pixel before the block. In a block, "the last one at
// or before" is a prefix maximum over the position (plus 1) of the pixels that set, in four
// shift-and-max steps; pshufb then fetches the value from that position, and 0 (none in the
// block) fetches nothing, so that the pixel before the block fills in. The pixels of the upper
// half that take from the pixel before their block are then given the last pixel of the lower
// half.
//
// The base colours of 16 entries are one pshufb per component; those of 64 are four, one per
// value of data bits 4-5, blended by those bits.
//
// The same steps on 128-bit vectors (SSSE3) ran slower than the portable loop, so this is the
// only vector version.
// Compiled with -mavx2; called only through the AVX2 kernel table.
#include <immintrin.h>

#include "ilbm/vector/column_blocks.h"
#include "ilbm/vector/pixel_spread_avx2.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

// Per byte: 0 where no pixel of the half at or before sets, otherwise 1 + the position in the
// half of the last one that does.
inline __m256i lastSetter(__m256i sets) {
    __m256i at = _mm256_and_si256(
        sets, _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5,
                               6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 1));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 2));
    at = _mm256_max_epu8(at, _mm256_slli_si256(at, 4));
    return _mm256_max_epu8(at, _mm256_slli_si256(at, 8));
}

inline __m256i bothHalves(const uint8_t* table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// Component `color` (64 entries) of the base colour each byte of `index` names, 0 where the
// index has its high bit set; only the low DATA_BITS bits of the others are looked at.
template <int32_t DATA_BITS>
inline __m256i baseComponent(const uint8_t* color, __m256i index) {
    if (DATA_BITS == 4) return _mm256_shuffle_epi8(bothHalves(color), index);
    // Bits 4 and 5 of each byte, as the high bit that pblendvb reads (a 16-bit shift moves no
    // bit into another byte's high bit).
    const __m256i bit4 = _mm256_slli_epi16(index, 3);
    const __m256i bit5 = _mm256_slli_epi16(index, 2);
    const __m256i low =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(bothHalves(color), index),
                           _mm256_shuffle_epi8(bothHalves(color + 16), index), bit4);
    const __m256i high =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(bothHalves(color + 32), index),
                           _mm256_shuffle_epi8(bothHalves(color + 48), index), bit4);
    return _mm256_blendv_epi8(low, high, bit5);
}

template <int32_t DATA_BITS>
int32_t hamColors(const uint8_t* values, int32_t count, const HamTables* tables, uint32_t* pixel,
                  uint8_t* out) {
    static_assert(DATA_BITS == 4 || DATA_BITS == 6, "6 or 8 planes");
    // The bits of a component that a modification sets, and those it keeps.
    constexpr int32_t MODIFY_SHIFT = 8 - DATA_BITS;
    const __m256i dataMask = _mm256_set1_epi8(char((1 << DATA_BITS) - 1));
    const __m256i highMask = _mm256_set1_epi8(char(0xFF << MODIFY_SHIFT));
    const __m256i lowMask = _mm256_set1_epi8(char((1 << MODIFY_SHIFT) - 1));
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastByte = _mm256_set1_epi8(15);
    __m256i before[3];  // the pixel before the lower half, in that half
    for (int32_t c = 0; c < 3; ++c)
        before[c] = _mm256_zextsi128_si256(_mm_set1_epi8(char(*pixel >> (8 * c))));
    // Per control code (pshufb index), whether it sets the component: code 0 (a base colour)
    // sets all three, 1, 2 and 3 modify blue, red and green (components 0, 2 and 1).
    const __m256i setters[3] = {_mm256_setr_epi8(-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                _mm256_setr_epi8(-1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                _mm256_setr_epi8(-1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 -1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)};

    if (count < 32) return 0;
    for (int32_t x = 0; x < count;) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x));
        const __m256i control =
            _mm256_and_si256(_mm256_srli_epi16(v, DATA_BITS), _mm256_set1_epi8(3));
        const __m256i data = _mm256_and_si256(v, dataMask);
        const __m256i isBase = _mm256_cmpeq_epi8(control, zero);
        // Index of the base colour for pshufb, none (high bit) where the pixel modifies.
        const __m256i baseIndex =
            _mm256_or_si256(data, _mm256_andnot_si256(isBase, _mm256_set1_epi8(-128)));
        const __m256i modified = _mm256_andnot_si256(isBase, _mm256_slli_epi16(data, MODIFY_SHIFT));
        const __m256i lastBase = lastSetter(isBase);
        const __m256i fromBase = _mm256_sub_epi8(lastBase, one);
        // Where no base colour is in the half so far, the low bits are the pixel's before it.
        const __m256i keptLow = _mm256_and_si256(_mm256_cmpeq_epi8(lastBase, zero), lowMask);
        __m256i result[3];
        for (int32_t c = 0; c < 3; ++c) {
            const __m256i sets = _mm256_shuffle_epi8(setters[c], control);
            const __m256i last = lastSetter(sets);
            const __m256i base = baseComponent<DATA_BITS>(tables->color[c], baseIndex);
            const __m256i setHigh = _mm256_or_si256(_mm256_and_si256(base, highMask), modified);
            const __m256i setLow = _mm256_and_si256(base, lowMask);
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
        const int32_t next = nextBlockOfColumns(x, count, 32);
        if (next < x + 32) {
            // The last block overlaps this one: it starts from the pixel to its left, which
            // this block has decoded, and writes the pixels of the overlap again alike.
            const uint8_t* left = out + 3 * (next - 1);
            for (int32_t c = 0; c < 3; ++c)
                before[c] = _mm256_zextsi128_si256(_mm_set1_epi8(char(left[c])));
        }
        x = next;
    }
    *pixel = uint32_t(_mm256_cvtsi256_si32(before[0]) & 0xFF) |
             uint32_t(_mm256_cvtsi256_si32(before[1]) & 0xFF) << 8 |
             uint32_t(_mm256_cvtsi256_si32(before[2]) & 0xFF) << 16;
    return count;
}

}  // namespace

int32_t hamColorsAvx2(const uint8_t* values, int32_t count, int32_t dataBits,
                      const HamTables* tables, uint32_t* pixel, uint8_t* out) {
    switch (dataBits) {
        case 4:
            return hamColors<4>(values, count, tables, pixel, out);
        case 6:
            return hamColors<6>(values, count, tables, pixel, out);
        default:
            return 0;
    }
}
