// Rows of one byte per pixel (FORM PBM), delivered as colour-map indices packed at the page's
// bits per pixel, leftmost pixel first.
#include <cstring>

#include "ilbm/reader/row_stages.h"

Result convertChunky(CodecState* state, uint8_t* strip, uint8_t* rawRow) {
    const int32_t bits = state->bitsPerPixel;
    const int32_t width = state->width;
    const int32_t length = state->packedRowLength;
    if (bits == 8) {
        std::memcpy(strip, rawRow, size_t(width));
        std::memset(strip + width, 0, size_t(length - width));
        return SUCCESS;
    }
    std::memset(strip, 0, size_t(length));
    const uint32_t mask = (1u << bits) - 1;
    uint64_t at = 0;  // bit position, from bit 7 of byte 0
    for (int32_t x = 0; x < width; ++x, at += uint64_t(bits)) {
        // A pixel of 1 to 7 bits spans at most two bytes.
        const uint32_t value = rawRow[x] & mask;
        const uint32_t shift = 16 - uint32_t(at % 8) - uint32_t(bits);
        const uint32_t placed = value << shift;
        strip[at / 8] |= uint8_t(placed >> 8);
        if ((placed & 0xFF) != 0) strip[at / 8 + 1] |= uint8_t(placed);
    }
    return SUCCESS;
}
