// Plane merge with SSE2, sixteen columns (128 pixels) at a time
// (ilbm/vector/plane_transpose_sse2.h). Compiled with -msse2; called only through the SSE2 and
// SSSE3 kernel tables.
#include "ilbm/vector/column_blocks.h"
#include "ilbm/vector/plane_transpose_sse2.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

}  // namespace

int32_t mergeColumnsSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                         uint8_t* destination) {
    if (planes != 8 && planes != TRUECOLOR_PLANES) return 0;
    if (columns < 16) return 0;
    for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns, 16)) {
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
    return columns;
}

int32_t mergeValuesSse2(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                        uint8_t* destination) {
    // Missing planes of the group of eight read as zeros.
    alignas(16) static constexpr uint8_t kZeros[16] = {};
    if (columns < 16) return 0;
    for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns, 16)) {
        const uint8_t* rows[8];
        for (int32_t i = 0; i < 8; ++i) rows[i] = i < planes ? planeTable[i] + column : kZeros;
        __m128i values[8];
        mergeSixteenColumns(rows, 0, 0, values);
        for (int32_t k = 0; k < 8; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 8 * column + 16 * k),
                             values[k]);
    }
    return columns;
}
