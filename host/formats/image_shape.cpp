/*
 * Packs palette indices into rows, leftmost pixel in the highest bits, and finds the bit count a
 * palette needs.
 */
#include "host/formats/image_shape.h"

#include <cstring>

namespace host {

void packIndices(const uint8_t* indices, int32_t width, int32_t bitsPerPixel, uint8_t* out) {
    if (bitsPerPixel == 8) {
        std::memcpy(out, indices, size_t(width));
        return;
    }
    const size_t bytes = (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
    std::memset(out, 0, bytes);
    size_t bit = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t value = indices[x];
        for (int32_t i = bitsPerPixel - 1; i >= 0; --i, ++bit) {
            // Only one bits are written, hence the clearing above: at 2 bits, indices 1, 2, 3 give
            // 0x6C.
            if ((value >> i) & 1u) out[bit / 8] = uint8_t(out[bit / 8] | (0x80u >> (bit % 8)));
        }
    }
}

int32_t bitsForColours(size_t colours) {
    // 5 colours give 3; above 2^24 the result stays 24.
    int32_t bits = 1;
    while (bits < 24 && (size_t(1) << bits) < colours) ++bits;
    return bits;
}

}  // namespace host
