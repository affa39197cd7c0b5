// Turns a scanline of hold-and-modify pixel values into 24-bit pixels.
//
// Delivered bytes are those of every 24-bit pixel the module exchanges: byte 0 blue, byte 1
// green, byte 2 red.
#include "codec/debug_assert.h"
#include "ilbm/ham_control.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/vector/vector_kernels.h"

namespace {

enum PixelByte : int32_t { PIXEL_BLUE = 0, PIXEL_GREEN = 1, PIXEL_RED = 2 };

struct HamSplit {
    uint32_t controlMask, shift, keptMask;
};

// The control code is in the two highest planes, the data in the others (4 bits for HAM6, 6 for
// HAM8, and 1 to 5 for HAM3 to HAM7); modified components take the data as their high bits.
HamSplit splitFor(int32_t planes) {
    const uint32_t dataBits = uint32_t(planes) - 2;
    return HamSplit{3u << dataBits, dataBits, (1u << (8 - dataBits)) - 1};
}

// The vector kernel's share of a row of 6- or 8-plane values (one byte each): returns the pixels
// it decoded from the left edge on and leaves the last of them in `pixel`. The row's pixels are
// 3 bytes apart from the first on, as the reader lays out its pointer table.
int32_t vectorColors(const ReadWorkspace* ws, int32_t dataBits, const uint8_t* values,
                     int32_t width, uint8_t* const* pixelPtrTable, uint32_t* pixel) {
    const VectorKernels& kernels = vectorKernelsFor(ws->vectorLevel);
    if (width < 16) return 0;
    ILBM_ASSERT(pixelPtrTable[width - 1] == pixelPtrTable[0] + 3 * int64_t(width - 1));
    ILBM_ASSERT(dataBits == 4 || dataBits == 6);
    HamTables tables{};
    const int32_t baseCount = ws->baseColorTable != nullptr ? ws->baseColorCount : 0;
    for (int32_t d = 0; d < (1 << dataBits) && d < baseCount; ++d) {
        const KernelColor& color = ws->baseColorTable[d];
        tables.color[0][d] = color.blue;
        tables.color[1][d] = color.green;
        tables.color[2][d] = color.red;
    }
    return kernels.hamColors(values, width, dataBits, &tables, pixel, pixelPtrTable[0]);
}

}  // namespace

uint8_t hamGetPixel(const uint8_t* packedRow, int32_t x, int32_t bitsPerValue) {
    if (bitsPerValue <= 0) return 0;
    ILBM_ASSERT(bitsPerValue <= 8);  // a value spans at most two bytes
    const size_t bit = size_t(x) * size_t(bitsPerValue);
    const uint8_t* p = packedRow + bit / 8;
    const uint32_t offset = uint32_t(bit % 8);
    const uint32_t mask = (1u << bitsPerValue) - 1;
    if (offset + uint32_t(bitsPerValue) <= 8)
        return uint8_t((p[0] >> (8 - offset - bitsPerValue)) & mask);
    const uint32_t window = (uint32_t(p[0]) << 8) | p[1];
    return uint8_t((window >> (16 - offset - bitsPerValue)) & mask);
}

namespace {

// The row's values are packed at `planes` bits each, or (valuesAsBytes) one per byte.
Result decodeRow(const CodecState* state, const uint8_t* indexRow, uint8_t* const* pixelPtrTable,
                 bool valuesAsBytes) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = ws->bitmapHeader[BMHD_PLANES];
    if (planes > 8 || planes < 3) return SUCCESS;  // the header reader never makes such pages
    const HamSplit split = splitFor(planes);
    const KernelColor* base = ws->baseColorTable;
    const uint32_t baseCount = base != nullptr ? uint32_t(ws->baseColorCount) : 0;
    const uint32_t modifyShift = 8 - split.shift;
    const int32_t width = state->width;
    const bool bytes = planes == 8 || valuesAsBytes;

    // The vector kernel's share first: when it takes the whole row, the tables below are not
    // needed.
    uint32_t pixel = 0;  // the pixel to the left; black at the left edge
    int32_t x = 0;
    if (bytes && (planes == 6 || planes == 8)) {
        // A copy for the kernel, so that `pixel` itself can stay in a register.
        uint32_t left = pixel;
        x = vectorColors(ws, int32_t(split.shift), indexRow, width, pixelPtrTable, &left);
        pixel = left;
        if (x == width) return SUCCESS;
    }

    // The pixel is kept as one word, blue in bits 0-7, green 8-15, red 16-23. Every pixel value
    // (at most 8 bits) then acts the same way on the pixel to its left: new = (left AND kept)
    // OR added, so one table of both words for all 256 values, made per row, leaves the loop
    // without a branch on the pixel values. A base colour the colour map does not have shows
    // black.
    constexpr uint32_t VALUE_COUNT = 256;
    uint32_t kept[VALUE_COUNT];
    uint32_t added[VALUE_COUNT];
    static_assert(VALUE_COUNT == 1u << 8, "one entry for every value of 8 planes");
    const uint32_t valueCount = 1u << planes;
    ILBM_ASSERT(planes >= 0 && valueCount <= VALUE_COUNT);
    for (uint32_t value = 0; value < valueCount; ++value) {
        const uint32_t control = (value & split.controlMask) >> split.shift;
        const uint32_t data = value & ~split.controlMask;
        uint32_t position = 0;  // bit position of the byte that the value modifies
        switch (control) {
            case HAM_BASE_COLOR:
                kept[value] = 0;
                added[value] = data < baseCount
                                   ? uint32_t(base[data].blue) << (8 * PIXEL_BLUE) |
                                         uint32_t(base[data].green) << (8 * PIXEL_GREEN) |
                                         uint32_t(base[data].red) << (8 * PIXEL_RED)
                                   : 0;
                continue;
            case HAM_MODIFY_BLUE:
                position = 8 * PIXEL_BLUE;
                break;
            case HAM_MODIFY_RED:
                position = 8 * PIXEL_RED;
                break;
            default:
                position = 8 * PIXEL_GREEN;
                break;
        }
        kept[value] = (0xFFFFFFu & ~(0xFFu << position)) | (split.keptMask << position);
        added[value] = data << (modifyShift + position);
    }

    const auto put = [&](int32_t at, uint32_t value) {
        pixel = (pixel & kept[value]) | added[value];
        uint8_t* out = pixelPtrTable[at];
        out[PIXEL_BLUE] = uint8_t(pixel >> (8 * PIXEL_BLUE));
        out[PIXEL_GREEN] = uint8_t(pixel >> (8 * PIXEL_GREEN));
        out[PIXEL_RED] = uint8_t(pixel >> (8 * PIXEL_RED));
    };
    if (bytes) {
        for (; x < width; ++x) put(x, indexRow[x]);
        return SUCCESS;
    }
    const uint32_t valueMask = valueCount - 1;
    const uint8_t* next = indexRow;
    if (planes == 6) {
        // Four values in every three bytes.
        for (; x + 4 <= width; x += 4, next += 3) {
            const uint32_t group = uint32_t(next[0]) << 16 | uint32_t(next[1]) << 8 | next[2];
            put(x, group >> 18);
            put(x + 1, (group >> 12) & valueMask);
            put(x + 2, (group >> 6) & valueMask);
            put(x + 3, group & valueMask);
        }
    }
    // The values left, from a bit accumulator, a byte of the row at a time (none at all for a
    // page without planes, whose values are all 0).
    uint32_t accumulator = 0;
    int32_t pending = 0;
    for (; x < width; ++x) {
        if (pending < planes) {
            accumulator = (accumulator << 8) | *next++;
            pending += 8;
        }
        pending -= planes;
        put(x, (accumulator >> pending) & valueMask);
    }
    return SUCCESS;
}

}  // namespace

Result hamDecodeRow(const CodecState* state, const uint8_t* indexRow,
                    uint8_t* const* pixelPtrTable) {
    return decodeRow(state, indexRow, pixelPtrTable, false);
}

Result hamDecodeValues(const CodecState* state, const uint8_t* values,
                       uint8_t* const* pixelPtrTable) {
    return decodeRow(state, values, pixelPtrTable, true);
}
