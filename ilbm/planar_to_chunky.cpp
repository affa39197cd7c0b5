// Merges the plane rows of a scanline into packed pixels, highest plane first.
//
// Eight pixels of P planes are P whole bytes of output, so the rows are converted one source
// byte column at a time: the column's plane bytes are transposed as 8 x 8 bit matrices (one per
// group of eight planes) and the transposed bytes are laid out at P bits per pixel.
#include <algorithm>
#include <cstring>

#include "ilbm/read_workspace.h"
#include "ilbm/row_decoder.h"

namespace {

constexpr int32_t MAX_PLANES = 255;

// Transposes the 8 x 8 bit matrix whose rows are `rows[0..7]` (bit 7 first). Row k of the
// result is byte k of the returned word, counted from the most significant byte.
inline uint64_t transpose8x8(const uint8_t (&rows)[8]) {
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x = (x << 8) | rows[i];
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// The eight pixels of `column`, bits of planes firstPlane .. firstPlane + 7 (planes at or
// beyond `planes` count as 0): byte k (most significant first) holds pixel k, bit i plane
// firstPlane + i.
inline uint64_t planeGroup(uint8_t* const* planeTable, int32_t planes, int32_t firstPlane,
                           int32_t column) {
    uint8_t rows[8];
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t plane = firstPlane + 7 - i;
        rows[i] = plane < planes ? planeTable[plane][column] : 0;
    }
    return transpose8x8(rows);
}

inline uint8_t pixelOf(uint64_t group, int32_t k) { return uint8_t(group >> (56 - 8 * k)); }

// Writes the `planes` bytes of one column's eight pixels to `out`.
void convertColumn(uint8_t* const* planeTable, int32_t planes, int32_t column, uint8_t* out) {
    if (planes == 1) {
        out[0] = planeTable[0][column];
        return;
    }
    if (planes <= 8) {
        const uint64_t pixels = planeGroup(planeTable, planes, 0, column);
        if (planes == 8) {
            for (int32_t k = 0; k < 8; ++k) out[k] = pixelOf(pixels, k);
            return;
        }
        uint64_t bits = 0;  // 8 pixels of `planes` bits, first pixel most significant
        for (int32_t k = 0; k < 8; ++k) bits = (bits << planes) | pixelOf(pixels, k);
        for (int32_t b = 0; b < planes; ++b) out[b] = uint8_t(bits >> (8 * (planes - 1 - b)));
        return;
    }
    const int32_t groups = (planes + 7) / 8;
    uint64_t pixels[(MAX_PLANES + 7) / 8];
    for (int32_t g = 0; g < groups; ++g) pixels[g] = planeGroup(planeTable, planes, 8 * g, column);
    if (planes % 8 == 0) {
        // Whole bytes per pixel: the highest group of planes first.
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t g = groups - 1; g >= 0; --g) *out++ = pixelOf(pixels[g], k);
        return;
    }
    // A pixel of a plane count that is not a multiple of 8: the top group's bits, then whole
    // bytes, appended to a bit accumulator.
    const int32_t topBits = planes - 8 * (groups - 1);
    uint32_t accumulator = 0;
    int32_t pending = 0;
    for (int32_t k = 0; k < 8; ++k) {
        for (int32_t g = groups - 1; g >= 0; --g) {
            const int32_t width = g == groups - 1 ? topBits : 8;
            accumulator = (accumulator << width) | (pixelOf(pixels[g], k) & ((1u << width) - 1));
            pending += width;
            while (pending >= 8) {
                pending -= 8;
                *out++ = uint8_t(accumulator >> pending);
            }
        }
    }
}

}  // namespace

void planarToChunky(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable) {
    const int32_t planes = readWorkspace(state)->bitmapHeader[BMHD_PLANES];
    const int32_t columns = state->planeRowLength;
    int32_t written = 0;
    if (planes > 0 && destinationLength > 0) {
        const int32_t fullColumns = std::min(columns, destinationLength / planes);
        for (int32_t column = 0; column < fullColumns; ++column)
            convertColumn(planeTable, planes, column, destination + column * planes);
        written = fullColumns * planes;
        if (fullColumns < columns && written < destinationLength) {
            // The destination ends inside this column's bytes.
            uint8_t last[MAX_PLANES];
            convertColumn(planeTable, planes, fullColumns, last);
            std::memcpy(destination + written, last, size_t(destinationLength - written));
            written = destinationLength;
        }
    }
    if (written < destinationLength)
        std::memset(destination + written, 0, size_t(destinationLength - written));
}
