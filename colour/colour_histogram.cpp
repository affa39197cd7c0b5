// Cells by sorting the pixels' keys: the order, and so every later choice, depends on the colours
// alone.
#include "colour/colour_histogram.h"

#include <algorithm>

namespace ilbmcolour {

std::vector<ColourSample> histogramOf(const Rgb* pixels, size_t count, int32_t dropBits,
                                      const uint32_t* weights) {
    const uint32_t mask = (0xFFu >> dropBits) << dropBits;
    // Key in the high bits, pixel index in the low 32.
    std::vector<uint64_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        const Rgb c = pixels[i];
        const uint64_t key = uint64_t(c.r & mask) << 16 | uint64_t(c.g & mask) << 8 | (c.b & mask);
        order[i] = key << 32 | uint64_t(i);
    }
    std::sort(order.begin(), order.end());
    std::vector<ColourSample> cells;
    for (size_t i = 0; i < count;) {
        const uint64_t key = order[i] >> 32;
        uint64_t sum[3] = {0, 0, 0};
        uint64_t weight = 0;
        for (; i < count && order[i] >> 32 == key; ++i) {
            const size_t at = size_t(order[i] & 0xFFFFFFFFu);
            const Rgb c = pixels[at];
            const uint64_t w = weights != nullptr ? weights[at] : 1;
            sum[0] += w * c.r;
            sum[1] += w * c.g;
            sum[2] += w * c.b;
            weight += w;
        }
        if (weight == 0) continue;
        const Rgb mean{uint8_t((sum[0] + weight / 2) / weight),
                       uint8_t((sum[1] + weight / 2) / weight),
                       uint8_t((sum[2] + weight / 2) / weight)};
        cells.push_back(ColourSample{mean, metricAt(mean), int64_t(weight)});
    }
    return cells;
}

}  // namespace ilbmcolour
