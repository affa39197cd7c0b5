#include "gdkpixbuf/pixel_rows.h"

#include <cstddef>

namespace {

constexpr int32_t TRUE_COLOUR_BITS = 24;
constexpr uint8_t OPAQUE = 0xFF;

uint32_t indexAt(const uint8_t* row, int32_t x, int32_t bitsPerPixel) {
    if (bitsPerPixel == 8) return row[x];
    const size_t first = size_t(x) * size_t(bitsPerPixel);
    uint32_t value = 0;
    for (int32_t i = 0; i < bitsPerPixel; ++i) {
        const size_t bit = first + size_t(i);
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

bool maskBitAt(const uint8_t* maskRow, int32_t x) { return (maskRow[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

bool rowsConvertible(const PageDecoder& decoder) {
    const int32_t bits = decoder.state().bitsPerPixel;
    return (bits >= 1 && bits <= 8) || bits == TRUE_COLOUR_BITS;
}

bool rowsHaveAlpha(const PageDecoder& decoder) {
    const PageMasking masking = decoder.masking();
    return masking.maskPlane || masking.transparentColour;
}

void convertRow(const PageDecoder& decoder, int32_t index, bool alpha, uint8_t* out) {
    const CodecState& state = decoder.state();
    const PageMasking masking = decoder.masking();
    const uint8_t* row = decoder.strip() + size_t(index) * size_t(state.packedRowLength);
    // The scanline buffer holds the mask of the strip's last row only.
    const uint8_t* maskRow = masking.maskPlane && index == decoder.rowCount() - 1
                                 ? decoder.scanline() + masking.maskRowOffset
                                 : nullptr;
    const int32_t channels = alpha ? 4 : 3;
    const bool indexed = state.bitsPerPixel <= 8;
    for (int32_t x = 0; x < state.width; ++x, out += channels) {
        uint8_t opacity = OPAQUE;
        if (indexed) {
            const uint32_t value = indexAt(row, x, state.bitsPerPixel);
            // Values past the palette's end show black.
            KernelColor colour{0, 0, 0, 0};
            if (value < uint32_t(decoder.paletteSize())) colour = decoder.palette()[value];
            out[0] = colour.red;
            out[1] = colour.green;
            out[2] = colour.blue;
            if (masking.transparentColour && value == masking.transparentIndex) opacity = 0;
        } else {
            // 24-bit pixels arrive blue, green, red.
            const uint8_t* pixel = row + 3 * size_t(x);
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
        }
        if (maskRow != nullptr && !maskBitAt(maskRow, x)) opacity = 0;
        if (alpha) out[3] = opacity;
    }
}
