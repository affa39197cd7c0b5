// Rows of direct-colour pages (a "DCOL" chunk): each pixel's value holds its red bits in the
// lowest planes, then green, then blue, as the chunk counts them. Delivered as 24-bit pixels
// the way netpbm shows them: each component is first brought to the range of the widest one
// (rounded to the nearest), then to 0-255 (rounded down).
#include <algorithm>
#include <cstring>

#include "ilbm/read_workspace.h"
#include "ilbm/row_stages.h"

Result convertDirect(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = planesOf(ws);
    const int32_t bits[3] = {ws->directBits[0], ws->directBits[1], ws->directBits[2]};
    uint8_t* const* rows = ws->planeTable;
    const uint32_t widest = (1u << std::max({bits[0], bits[1], bits[2]})) - 1;
    for (int32_t x = 0; x < state->width; ++x) {
        const int32_t byte = x / 8;
        const uint32_t bit = 0x80u >> (x % 8);
        uint32_t value = 0;
        for (int32_t p = 0; p < planes; ++p)
            if (rows[p][byte] & bit) value |= 1u << p;
        uint8_t rgb[3];
        for (int32_t c = 0; c < 3; ++c) {
            const uint32_t largest = (1u << bits[c]) - 1;
            const uint32_t component = value & largest;
            value >>= bits[c];
            const uint32_t common =
                largest == 0 ? 0 : (component * widest + largest / 2) / largest;
            rgb[c] = uint8_t(common * 255 / widest);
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
