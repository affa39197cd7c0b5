// Rows of FORM RGBN and FORM RGB8 pages: the image data are a run of colours, each a 16-bit
// word (4 bits each of red, green and blue) or a 32-bit long (8 bits each), then one genlock
// bit, left out here, and a repeat count of 3 or 7 bits. A count of 0 means the count follows
// in the next byte, and a byte of 0 that it follows in the next 16-bit word. A run may go on
// into the next scanline. The raw row holds the scanline's 24-bit pixels, as delivered.
// Image data that end before the picture does give ERR_TRUNCATED after the whole rows.
#include <cstring>

#include "ilbm/reader/image_data.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"

namespace {

// Reads the next colour and its repeat count; 4-bit components are stretched to 0-255.
[[nodiscard]] Result readColorRun(int32_t file, ReadWorkspace* ws, bool wide, uint32_t* rgb,
                                  uint32_t* count) {
    uint8_t unit[4] = {};
    FLT_TRY(readImageData(file, ws, unit, wide ? 4 : 2));
    if (wide) {
        *rgb = uint32_t(unit[0]) << 16 | uint32_t(unit[1]) << 8 | unit[2];
        *count = unit[3] & 0x7Fu;
    } else {
        const uint32_t r = unit[0] >> 4, g = unit[0] & 0x0Fu, b = unit[1] >> 4;
        *rgb = (r * 17) << 16 | (g * 17) << 8 | b * 17;
        *count = unit[1] & 0x07u;
    }
    if (*count != 0) return SUCCESS;
    uint8_t more[2] = {};
    FLT_TRY(readImageData(file, ws, more, 1));
    *count = more[0];
    if (*count != 0) return SUCCESS;
    FLT_TRY(readImageData(file, ws, more, 2));
    *count = uint32_t(more[0]) << 8 | more[1];
    return SUCCESS;
}

}  // namespace

Result fillColorRuns(int32_t file, CodecState* state, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    const bool wide = planesOf(ws) == RGB8_PLANES;
    for (int32_t x = 0; x < state->width; ++x) {
        while (ws->runLeft == 0) FLT_TRY(readColorRun(file, ws, wide, &ws->runColor, &ws->runLeft));
        --ws->runLeft;
        // Blue, green, red, as every 24-bit row is delivered.
        rawRow[3 * size_t(x)] = uint8_t(ws->runColor);
        rawRow[3 * size_t(x) + 1] = uint8_t(ws->runColor >> 8);
        rawRow[3 * size_t(x) + 2] = uint8_t(ws->runColor >> 16);
    }
    return SUCCESS;
}

Result convertColorRuns(CodecState* state, uint8_t* strip, uint8_t* rawRow) {
    const size_t used = 3 * size_t(state->width);
    std::memcpy(strip, rawRow, used);
    std::memset(strip + used, 0, size_t(state->packedRowLength) - used);
    return SUCCESS;
}
