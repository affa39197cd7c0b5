// Plane merge with SSE2, sixteen columns (128 pixels) at a time: the 8 x 8 bit transpose done on
// the eight plane rows as they are (three steps of bit exchanges between pairs of rows), which
// leaves one row per pixel position, and then byte unpacks that put the eight pixels of each
// column together.
// Compiled with -msse2; called only through the SSE2 kernel table.
#include <emmintrin.h>

#include <initializer_list>

#include "ilbm/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

// Exchanges the bits of a and b that the 8 x 8 bit transpose swaps at step `shift` (4, 2 or
// 1): the bits of a at positions p with p & shift set and those of b at p - shift.
template <int shift>
inline void swapBits(__m128i& a, __m128i& b, __m128i mask) {
    const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(a, shift), b), mask);
    b = _mm_xor_si128(b, t);
    a = _mm_xor_si128(a, _mm_slli_epi16(t, shift));
}

// Columns column .. column + 15 of planeTable[first] .. planeTable[first + 7]: out[k] holds the
// pixels of columns 2k and 2k + 1, in order.
inline void mergeSixteenColumns(const uint8_t* const* planeTable, int32_t first, int32_t column,
                                __m128i (&out)[8]) {
    // The bit transpose on whole plane rows: afterwards byte x of r[j] is pixel 7 - j of
    // column x (plane i in bit i). The 16-bit shifts move bits across bytes only where the
    // masks clear them.
    __m128i r[8];
    for (int32_t i = 0; i < 8; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planeTable[first + i] + column));
    const __m128i nibbles = _mm_set1_epi8(0x0F), twos = _mm_set1_epi8(0x33),
                  ones = _mm_set1_epi8(0x55);
    for (int32_t i = 0; i < 4; ++i) swapBits<4>(r[i], r[i + 4], nibbles);
    for (int32_t i : {0, 1, 4, 5}) swapBits<2>(r[i], r[i + 2], twos);
    for (int32_t i = 0; i < 8; i += 2) swapBits<1>(r[i], r[i + 1], ones);
    // The eight pixel bytes of each column together, pixel 0 first.
    __m128i pairs[8], quads[8];
    for (int32_t i = 0; i < 4; ++i) {
        pairs[2 * i] = _mm_unpacklo_epi8(r[7 - 2 * i], r[6 - 2 * i]);      // columns 0-7
        pairs[2 * i + 1] = _mm_unpackhi_epi8(r[7 - 2 * i], r[6 - 2 * i]);  // columns 8-15
    }
    for (int32_t half = 0; half < 2; ++half)        // pixels 0-3, then 4-7
        for (int32_t part = 0; part < 2; ++part) {  // columns 0-7, then 8-15
            const __m128i a = pairs[4 * half + part], b = pairs[4 * half + 2 + part];
            quads[4 * half + 2 * part] = _mm_unpacklo_epi16(a, b);
            quads[4 * half + 2 * part + 1] = _mm_unpackhi_epi16(a, b);
        }
    for (int32_t q = 0; q < 4; ++q) {  // columns 4q .. 4q + 3
        out[2 * q] = _mm_unpacklo_epi32(quads[q], quads[4 + q]);
        out[2 * q + 1] = _mm_unpackhi_epi32(quads[q], quads[4 + q]);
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
