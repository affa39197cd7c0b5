// Rows of deep grey pages (more than 8 planes that are no colour of any kind, without a colour
// map): each pixel's value, the first plane its lowest bit, is a grey level of as many bits.
// Delivered as 24-bit pixels of three equal components, brought to 0-255 rounded to the nearest:
// (v x 255 + max / 2) / max.
#include <cstring>

#include "codec/debug_assert.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"

Result convertGrey(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = planesOf(ws);
    ILBM_ASSERT(planes > 8 && planes <= 16);
    const uint32_t largest = (uint32_t(1) << planes) - 1;
    uint8_t* const* rows = ws->planeTable;
    for (int32_t x = 0; x < state->width; ++x) {
        const uint32_t value = pixelBits(rows, 0, planes, x);
        const uint8_t grey = uint8_t((value * 255 + largest / 2) / largest);
        strip[3 * x] = strip[3 * x + 1] = strip[3 * x + 2] = grey;
    }
    const int64_t used = 3 * int64_t(state->width);
    std::memset(strip + used, 0, size_t(state->packedRowLength - used));
    return SUCCESS;
}
