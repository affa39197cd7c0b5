#include "iff/byte_order.h"

void swapLongs(void* buffer, int32_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int32_t offset = 0; offset + 3 < length; offset += 4) {
        uint8_t* group = bytes + offset;
        const uint8_t b0 = group[0], b1 = group[1];
        group[0] = group[3];
        group[1] = group[2];
        group[2] = b1;
        group[3] = b0;
    }
}
