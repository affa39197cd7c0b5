// The plane merge's core for 128-bit vectors: sixteen columns (128 pixels) of eight plane rows
// to pixel bytes. The 8 x 8 bit transpose is done on the eight plane rows as they are (three
// steps of bit exchanges between pairs of rows), which leaves one row per pixel position, and
// byte unpacks then put the eight pixels of each column together. Include only from files
// compiled with -msse2 or a later instruction set.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <initializer_list>

// In an unnamed namespace: each file that includes it has its own copy, compiled for that
// file's instruction set, which the linker never exchanges for another file's.
namespace {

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
