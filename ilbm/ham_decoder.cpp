// Turns a scanline of hold-and-modify pixel values into 24-bit pixels.
//
// Delivered bytes are those of every 24-bit pixel the module exchanges: byte 0 blue, byte 1
// green, byte 2 red.
#include "ilbm/read_workspace.h"
#include "ilbm/row_decoder.h"

namespace {

enum PixelByte : int32_t { PIXEL_BLUE = 0, PIXEL_GREEN = 1, PIXEL_RED = 2 };

enum HamControl : uint32_t {
    HAM_BASE_COLOR = 0,
    HAM_MODIFY_BLUE = 1,
    HAM_MODIFY_RED = 2,
    HAM_MODIFY_GREEN = 3,
};

struct HamSplit {
    uint32_t controlMask, shift, keptMask;
};

// Six planes carry the control code in bits 5-4; every other count in bits 7-6.
HamSplit splitFor(int32_t planes) {
    return planes == 6 ? HamSplit{0x30, 4, 0x0F} : HamSplit{0xC0, 6, 0x03};
}

}  // namespace

uint8_t hamGetPixel(const uint8_t* packedRow, int32_t x, int32_t bitsPerValue) {
    if (bitsPerValue <= 0) return 0;
    const size_t bit = size_t(x) * size_t(bitsPerValue);
    const uint8_t* p = packedRow + bit / 8;
    const uint32_t offset = uint32_t(bit % 8);
    const uint32_t mask = (1u << bitsPerValue) - 1;
    if (offset + uint32_t(bitsPerValue) <= 8) return uint8_t((p[0] >> (8 - offset - bitsPerValue)) & mask);
    const uint32_t window = (uint32_t(p[0]) << 8) | p[1];
    return uint8_t((window >> (16 - offset - bitsPerValue)) & mask);
}

Result hamDecodeRow(const CodecState* state, const uint8_t* indexRow,
                    uint8_t* const* pixelPtrTable) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = ws->bitmapHeader[BMHD_PLANES];
    const HamSplit split = splitFor(planes);
    const KernelColor* base = ws->baseColorTable;
    const uint32_t baseCount = base != nullptr ? uint32_t(ws->baseColorCount) : 0;
    const uint32_t modifyShift = 8 - split.shift;

    uint8_t pixel[3] = {0, 0, 0};  // the pixel to the left; black at the left edge
    for (int32_t x = 0; x < state->width; ++x) {
        const uint32_t value = hamGetPixel(indexRow, x, planes);
        const uint32_t control = (value & split.controlMask) >> split.shift;
        const uint32_t data = value & ~split.controlMask;
        const auto modify = [&](int32_t byte) {
            pixel[byte] = uint8_t((pixel[byte] & split.keptMask) | (data << modifyShift));
        };
        switch (control) {
            case HAM_BASE_COLOR:
                if (data < baseCount) {
                    pixel[PIXEL_BLUE] = base[data].blue;
                    pixel[PIXEL_GREEN] = base[data].green;
                    pixel[PIXEL_RED] = base[data].red;
                } else {
                    // A base colour the colour map does not have shows black.
                    pixel[PIXEL_BLUE] = pixel[PIXEL_GREEN] = pixel[PIXEL_RED] = 0;
                }
                break;
            case HAM_MODIFY_BLUE:
                modify(PIXEL_BLUE);
                break;
            case HAM_MODIFY_RED:
                modify(PIXEL_RED);
                break;
            default:
                modify(PIXEL_GREEN);
                break;
        }
        uint8_t* out = pixelPtrTable[x];
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
    }
    return SUCCESS;
}
