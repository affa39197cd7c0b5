// What the tool knows of an image while it streams rows between a file and the module.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/chunk_text.h"
#include "host/formats/colour_ranges.h"
#include "kernel/kernel_api.h"

namespace host {

// What a picture carries beside its pixels, for the writers that keep it.
struct PictureNotes {
    int32_t xAspect = 0, yAspect = 0;  // a pixel's width:height; 0 when not known
    int32_t xDpi = 0, yDpi = 0;        // dots per inch; 0 when not known
    struct Text {
        const char* key = nullptr;  // "Comment", "Title", "Author", "Copyright"
        ChunkText text;
    };
    std::vector<Text> texts;
    std::vector<ColourRange> ranges;  // the active colour cycling ranges, in file order
};

// Rows as the module exchanges them: 1 to 8 bits per pixel are palette indices packed at that
// bit count, leftmost pixel in the most significant bits; 24 bits per pixel are three bytes
// per pixel, blue, green, red. Every row is padded to a whole number of 32-bit words.
struct ImageShape {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    std::vector<KernelColor> palette;  // for 1 to 8 bits per pixel
    // Transparency, for the writers that carry it: the palette index that stands for
    // transparent (-1: none), or an alpha (0 or 255) for every pixel, given with each row.
    int32_t transparentIndex = -1;
    bool alphaPerPixel = false;
    PictureNotes notes;

    bool hasAlpha() const { return alphaPerPixel || (transparentIndex >= 0 && indexed()); }
    // The alpha of pixel x: from the row's alphas, or from its index.
    uint8_t alphaAt(const uint8_t* row, const uint8_t* alpha, int32_t x) const;

    bool indexed() const { return bitsPerPixel >= 1 && bitsPerPixel <= 8; }
    // The two layouts above are the only ones the tool reads or writes.
    bool readable() const { return indexed() || bitsPerPixel == 24; }
    // The bytes of a row that hold pixels: the writers read no further into a row.
    size_t pixelBytes() const {
        return indexed() ? (size_t(width) * size_t(bitsPerPixel) + 7) / 8 : size_t(width) * 3;
    }
};

// The value of pixel x of a packed row of 1 to 8 bits per pixel.
inline uint32_t packedIndexAt(const uint8_t* row, int32_t x, int32_t bitsPerPixel) {
    if (bitsPerPixel == 8) return row[x];
    uint32_t value = 0;
    const size_t first = size_t(x) * size_t(bitsPerPixel);
    for (int32_t i = 0; i < bitsPerPixel; ++i) {
        const size_t bit = first + size_t(i);
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    return value;
}

inline uint8_t ImageShape::alphaAt(const uint8_t* row, const uint8_t* alpha, int32_t x) const {
    if (alphaPerPixel) return alpha != nullptr ? alpha[x] : 255;
    return int64_t(packedIndexAt(row, x, bitsPerPixel)) == transparentIndex ? 0 : 255;
}

// The grey of a colour, as netpbm weighs red, green and blue.
inline uint8_t luminance(uint8_t red, uint8_t green, uint8_t blue) {
    return uint8_t((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

// Packs one byte per pixel into a row of `bitsPerPixel` (1 to 8); `out` is cleared first
// over the bytes the pixels need.
void packIndices(const uint8_t* indices, int32_t width, int32_t bitsPerPixel, uint8_t* out);

// The smallest bit count (at least 1) whose palette holds `colours` entries.
int32_t bitsForColours(size_t colours);

}  // namespace host
