// Plane merge with AVX2, thirty-two columns (256 pixels) at a time: the 8 x 8 bit transpose done
// on the eight plane rows as they are (three steps of bit exchanges between pairs of rows),
// which leaves one row per pixel position, and then byte unpacks that put the eight pixels of
// each column together and 128-bit moves that put the columns in order.
// 24 planes: the three groups of eight are merged alike and their bytes interleaved with pshufb.
// Compiled with -mavx2; called only through the AVX2 kernel table.
#include <immintrin.h>

#include <initializer_list>

#include "ilbm/vector/column_blocks.h"
#include "ilbm/vector/pixel_spread_avx2.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

// Exchanges the bits of a and b that the 8 x 8 bit transpose swaps at step `shift` (4, 2 or
// 1): the bits of a at positions p with p & shift set and those of b at p - shift.
template <int shift>
inline void swapBits(__m256i& a, __m256i& b, __m256i mask) {
    const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi16(a, shift), b), mask);
    b = _mm256_xor_si256(b, t);
    a = _mm256_xor_si256(a, _mm256_slli_epi16(t, shift));
}

// Columns column .. column + 31 of rows[0] .. rows[7]: out[k] holds the 32 pixels of columns
// 4k .. 4k + 3, in order.
inline void mergeThirtyTwoColumns(const uint8_t* const* rows, int32_t column, __m256i (&out)[8]) {
    // The bit transpose on whole plane rows: afterwards byte x of r[j] is pixel 7 - j of
    // column x (plane i in bit i). The 16-bit shifts move bits across bytes only where the
    // masks clear them.
    __m256i r[8];
    for (int32_t i = 0; i < 8; ++i)
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + column));
    const __m256i nibbles = _mm256_set1_epi8(0x0F), pairs2 = _mm256_set1_epi8(0x33),
                  singles = _mm256_set1_epi8(0x55);
    for (int32_t i = 0; i < 4; ++i) swapBits<4>(r[i], r[i + 4], nibbles);
    for (int32_t i : {0, 1, 4, 5}) swapBits<2>(r[i], r[i + 2], pairs2);
    for (int32_t i = 0; i < 8; i += 2) swapBits<1>(r[i], r[i + 1], singles);
    // The eight pixel bytes of each column together, pixel 0 first: within each 128-bit half
    // (columns 0-15 and 16-31 of the block), lanes[2q] and lanes[2q + 1] hold columns 4q ..
    // 4q + 3 of the lower half, and the same columns + 16 in the upper half.
    __m256i pairs[8], quads[8], lanes[8];
    for (int32_t i = 0; i < 4; ++i) {
        pairs[2 * i] = _mm256_unpacklo_epi8(r[7 - 2 * i], r[6 - 2 * i]);
        pairs[2 * i + 1] = _mm256_unpackhi_epi8(r[7 - 2 * i], r[6 - 2 * i]);
    }
    for (int32_t half = 0; half < 2; ++half)
        for (int32_t part = 0; part < 2; ++part) {
            const __m256i a = pairs[4 * half + part], b = pairs[4 * half + 2 + part];
            quads[4 * half + 2 * part] = _mm256_unpacklo_epi16(a, b);
            quads[4 * half + 2 * part + 1] = _mm256_unpackhi_epi16(a, b);
        }
    for (int32_t q = 0; q < 4; ++q) {
        lanes[2 * q] = _mm256_unpacklo_epi32(quads[q], quads[4 + q]);
        lanes[2 * q + 1] = _mm256_unpackhi_epi32(quads[q], quads[4 + q]);
    }
    // lanes[k] holds columns 2k, 2k + 1 (lower half) and 2k + 16, 2k + 17 (upper half).
    for (int32_t k = 0; k < 4; ++k) {
        out[k] = _mm256_permute2x128_si256(lanes[2 * k], lanes[2 * k + 1], 0x20);
        out[4 + k] = _mm256_permute2x128_si256(lanes[2 * k], lanes[2 * k + 1], 0x31);
    }
}

}  // namespace

int32_t mergeColumnsAvx2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                         uint8_t* destination) {
    if (planes != 8 && planes != TRUECOLOR_PLANES) return 0;
    if (columns < 32) return mergeColumnsSsse3(planeTable, planes, columns, destination);
    for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns, 32)) {
        uint8_t* out = destination + int64_t(column) * planes;
        if (planes == 8) {
            __m256i pixels[8];
            mergeThirtyTwoColumns(planeTable, column, pixels);
            for (int32_t k = 0; k < 8; ++k)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k), pixels[k]);
            continue;
        }
        // 24 planes: byte 0 of a pixel from planes 23 to 16, byte 1 from 15 to 8, byte 2 from
        // 7 to 0.
        __m256i bytes[3][8];
        for (int32_t g = 0; g < 3; ++g)
            mergeThirtyTwoColumns(planeTable + 16 - 8 * g, column, bytes[g]);
        for (int32_t k = 0; k < 8; ++k) {
            const __m256i component[3] = {bytes[0][k], bytes[1][k], bytes[2][k]};
            spreadThreeComponents(component, out + 96 * k);
        }
    }
    return columns;
}

int32_t mergeValuesAvx2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                        uint8_t* destination) {
    // Missing planes of the group of eight read as zeros.
    alignas(32) static constexpr uint8_t kZeros[32] = {};
    // A row shorter than a block may still fill one of the SSE2 version's.
    if (columns < 32) return mergeValuesSse2(planeTable, planes, columns, destination);
    for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns, 32)) {
        const uint8_t* rows[8];
        for (int32_t i = 0; i < 8; ++i) rows[i] = i < planes ? planeTable[i] + column : kZeros;
        __m256i values[8];
        mergeThirtyTwoColumns(rows, 0, values);
        for (int32_t k = 0; k < 8; ++k)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + 8 * column + 32 * k),
                                values[k]);
    }
    return columns;
}
