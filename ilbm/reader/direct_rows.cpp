// Rows of direct-colour pages (a "DCOL" chunk, or a deep picture of a multiple of three planes,
// as many bits each): each pixel's value holds its red bits in the lowest planes, then green,
// then blue, as the chunk counts them. Delivered as 24-bit pixels the way netpbm shows them:
// each component is first brought to the range of the widest one, then to 0-255, both rounded
// to the nearest: (v x 255 + max / 2) / max.
#include <algorithm>
#include <cstring>

#include "codec/debug_assert.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"

Result convertDirect(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t bits[3] = {ws->directBits[0], ws->directBits[1], ws->directBits[2]};
    uint8_t* const* rows = ws->planeTable;
    // Up to 16 bits a component (deep pictures of 48 planes): every product below fits in 64.
    ILBM_ASSERT(bits[0] <= 16 && bits[1] <= 16 && bits[2] <= 16);
    const uint64_t widest = (uint64_t(1) << std::max({bits[0], bits[1], bits[2]})) - 1;
    for (int32_t x = 0; x < state->width; ++x) {
        int32_t plane = 0;
        uint8_t rgb[3];
        for (int32_t c = 0; c < 3; ++c) {
            const uint64_t component = pixelBits(rows, plane, bits[c], x);
            plane += bits[c];
            const uint64_t largest = (uint64_t(1) << bits[c]) - 1;
            const uint64_t common = largest == 0 ? 0 : (component * widest + largest / 2) / largest;
            rgb[c] = uint8_t((common * 255 + widest / 2) / widest);
        }
        // Blue, green, red, as every 24-bit row is delivered.
        strip[3 * x] = rgb[2];
        strip[3 * x + 1] = rgb[1];
        strip[3 * x + 2] = rgb[0];
    }
    const int64_t used = 3 * int64_t(state->width);
    std::memset(strip + used, 0, size_t(state->packedRowLength - used));
    return SUCCESS;
}
