// Plane merge with SSSE3: 24 planes, sixteen columns (128 pixels) at a time, the three groups of
// eight merged as with SSE2 (ilbm/vector/plane_transpose_sse2.h) and their bytes interleaved into
// 3-byte pixels with pshufb, where the SSE2 version stores them byte by byte. Other plane
// counts take the SSE2 version.
// Compiled with -mssse3; called only through the SSSE3 kernel table.
#include <tmmintrin.h>

#include "ilbm/vector/column_blocks.h"
#include "ilbm/vector/pixel_spread_table.h"
#include "ilbm/vector/plane_transpose_sse2.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

}  // namespace

int32_t mergeColumnsSsse3(const uint8_t* const* planeTable, int32_t planes, int32_t columns,
                          uint8_t* destination) {
    if (planes != TRUECOLOR_PLANES)
        return mergeColumnsSse2(planeTable, planes, columns, destination);
    if (columns < 16) return 0;
    for (int32_t column = 0; column < columns; column = nextBlockOfColumns(column, columns, 16)) {
        uint8_t* out = destination + int64_t(column) * planes;
        // Byte 0 of a pixel from planes 23 to 16, byte 1 from 15 to 8, byte 2 from 7 to 0.
        __m128i bytes[3][8];
        for (int32_t g = 0; g < 3; ++g)
            mergeSixteenColumns(planeTable, 16 - 8 * g, column, bytes[g]);
        for (int32_t k = 0; k < 8; ++k)  // pixels 16k .. 16k + 15
            for (int32_t part = 0; part < 3; ++part) {
                __m128i pixels = _mm_setzero_si128();
                for (int32_t c = 0; c < 3; ++c)
                    pixels = _mm_or_si128(
                        pixels, _mm_shuffle_epi8(bytes[c][k],
                                                 _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                     kPixelSpread[part][c]))));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 * k + 16 * part), pixels);
            }
    }
    return columns;
}
