// Rows of hold-and-modify pages of 9 and 10 planes (HAM9 and HAM10: 7 and 8 data bits). Their
// values do not fit a byte, so they take this converter of their own and leave the tables and
// vector kernels of 3 to 8 planes as they are: each pixel's value is gathered from the plane
// rows, then acts on the pixel to its left as on smaller pages. A base colour (control code 0)
// the table does not hold shows black; a modify replaces the component's high `data bits` bits
// and keeps its low bits (one bit for HAM9, none for HAM10).
//
// Delivered bytes are those of every 24-bit pixel the module exchanges: byte 0 blue, byte 1
// green, byte 2 red.
#include <cstring>

#include "codec/debug_assert.h"
#include "ilbm/ham_control.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"

namespace {

constexpr int32_t CONTROL_BITS = 2;
constexpr int32_t COMPONENT_BITS = 8;

}  // namespace

Result convertWideHam(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    const ReadWorkspace* ws = readWorkspace(state);
    const int32_t planes = planesOf(ws);
    ILBM_ASSERT(planes > COMPONENT_BITS && planes <= COMPONENT_BITS + CONTROL_BITS);
    const uint32_t dataBits = uint32_t(planes - CONTROL_BITS);
    const uint32_t dataMask = (1u << dataBits) - 1;
    const uint32_t modifyShift = uint32_t(COMPONENT_BITS) - dataBits;
    const uint32_t keptMask = (1u << modifyShift) - 1;
    const KernelColor* base = ws->baseColorTable;
    const uint32_t baseCount = base != nullptr ? uint32_t(ws->baseColorCount) : 0;
    uint8_t* const* rows = ws->planeTable;

    uint8_t blue = 0, green = 0, red = 0;  // the pixel to the left; black at the left edge
    for (int32_t x = 0; x < state->width; ++x) {
        const uint32_t value = pixelBits(rows, 0, planes, x);
        const uint32_t data = value & dataMask;
        const auto modify = [&](uint8_t component) {
            return uint8_t((data << modifyShift) | (component & keptMask));
        };
        switch (value >> dataBits) {
            case HAM_BASE_COLOR:
                if (data < baseCount) {
                    blue = base[data].blue;
                    green = base[data].green;
                    red = base[data].red;
                } else {
                    blue = green = red = 0;
                }
                break;
            case HAM_MODIFY_BLUE:
                blue = modify(blue);
                break;
            case HAM_MODIFY_RED:
                red = modify(red);
                break;
            default:
                green = modify(green);
                break;
        }
        strip[3 * x] = blue;
        strip[3 * x + 1] = green;
        strip[3 * x + 2] = red;
    }
    const int64_t used = 3 * int64_t(state->width);
    ILBM_ASSERT(used <= state->packedRowLength);
    std::memset(strip + used, 0, size_t(state->packedRowLength - used));
    return SUCCESS;
}
