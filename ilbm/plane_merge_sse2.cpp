// Plane merge with SSE2, sixteen columns (128 pixels) at a time. The plane bytes are regrouped
// so that each 64-bit lane holds the eight plane bytes of one column (plane i in byte i), every
// lane goes through the 8 x 8 bit transpose, which leaves pixel 7 - k in byte k with plane i in
// bit i, and the bytes of each lane are reversed.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include "ilbm/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

// Columns column .. column + 15 of planeTable[first] .. planeTable[first + 7]: out[k] holds the
// pixels of columns 2k and 2k + 1, in order.
inline void mergeSixteenColumns(const uint8_t* const* planeTable, int32_t first, int32_t column,
                                __m128i (&out)[8]) {
    __m128i v[8];
    for (int32_t i = 0; i < 8; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planeTable[first + i] + column));
    __m128i pairs[8], quads[8];
    for (int32_t i = 0; i < 4; ++i) {
        pairs[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);      // columns 0-7
        pairs[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);  // columns 8-15
    }
    for (int32_t half = 0; half < 2; ++half)        // planes 0-3, then 4-7
        for (int32_t part = 0; part < 2; ++part) {  // columns 0-7, then 8-15
            const __m128i a = pairs[4 * half + part], b = pairs[4 * half + 2 + part];
            quads[4 * half + 2 * part] = _mm_unpacklo_epi16(a, b);
            quads[4 * half + 2 * part + 1] = _mm_unpackhi_epi16(a, b);
        }
    for (int32_t q = 0; q < 4; ++q) {  // columns 4q .. 4q + 3
        out[2 * q] = _mm_unpacklo_epi32(quads[q], quads[4 + q]);
        out[2 * q + 1] = _mm_unpackhi_epi32(quads[q], quads[4 + q]);
    }
    const __m128i m1 = _mm_set1_epi64x(0x00AA00AA00AA00AALL);
    const __m128i m2 = _mm_set1_epi64x(0x0000CCCC0000CCCCLL);
    const __m128i m3 = _mm_set1_epi64x(0x00000000F0F0F0F0LL);
    for (__m128i& x : out) {
        __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), m1);
        x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
        t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), m2);
        x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
        t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), m3);
        x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B);
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    }
}

}  // namespace

int32_t mergeColumnsSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                         uint8_t* destination) {
    if (planes != 8 && planes != TRUECOLOR_PLANES) return 0;
    int32_t column = 0;
    for (; column + 16 <= columns; column += 16) {
        uint8_t* out = destination + int64_t(column) * planes;
        if (planes == 8) {
            __m128i pixels[8];
            mergeSixteenColumns(planeTable, 0, column, pixels);
            for (int32_t k = 0; k < 8; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), pixels[k]);
            continue;
        }
        // 24 planes: byte 0 of a pixel from planes 23 to 16, byte 1 from 15 to 8, byte 2 from
        // 7 to 0.
        alignas(16) uint8_t bytes[3][128];
        for (int32_t g = 0; g < 3; ++g) {
            __m128i pixels[8];
            mergeSixteenColumns(planeTable, 16 - 8 * g, column, pixels);
            for (int32_t k = 0; k < 8; ++k)
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes[g] + 16 * k), pixels[k]);
        }
        for (int32_t x = 0; x < 128; ++x) {
            out[3 * x] = bytes[0][x];
            out[3 * x + 1] = bytes[1][x];
            out[3 * x + 2] = bytes[2][x];
        }
    }
    return column;
}

int32_t mergeValuesSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                        uint8_t* destination) {
    // Missing planes of the group of eight read as zeros.
    alignas(16) static constexpr uint8_t kZeros[16] = {};
    int32_t column = 0;
    for (; column + 16 <= columns; column += 16) {
        const uint8_t* rows[8];
        for (int32_t i = 0; i < 8; ++i) rows[i] = i < planes ? planeTable[i] + column : kZeros;
        __m128i values[8];
        mergeSixteenColumns(rows, 0, 0, values);
        for (int32_t k = 0; k < 8; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * column + 16 * k),
                             values[k]);
    }
    return column;
}
