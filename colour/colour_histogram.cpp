// Cells by sorting the pixels' keys: the order, and so every later choice, depends on the colours
// alone.
#include "colour/colour_histogram.h"

#include <algorithm>

namespace ilbmcolour {

namespace {

ColourSample sampleOf(const uint64_t sum[3], uint64_t weight) {
    const Rgb mean{uint8_t((sum[0] + weight / 2) / weight), uint8_t((sum[1] + weight / 2) / weight),
                   uint8_t((sum[2] + weight / 2) / weight)};
    return ColourSample{mean, metricAt(mean), int64_t(weight)};
}

// With 3 or more bits dropped the cells fit a table (2^15 at most), counted in one pass and read
// in the order of their keys, as the sort would give them.
std::vector<ColourSample> countedHistogram(const Rgb* pixels, size_t count, int32_t dropBits,
                                           const uint32_t* weights) {
    const int32_t bits = 8 - dropBits;
    struct Cell {
        uint64_t sum[3];
        uint64_t weight;
    };
    std::vector<Cell> cells(size_t(1) << (3 * bits), Cell{{0, 0, 0}, 0});
    for (size_t i = 0; i < count; ++i) {
        const Rgb c = pixels[i];
        const size_t key = size_t(c.r >> dropBits) << (2 * bits) | size_t(c.g >> dropBits) << bits |
                           size_t(c.b >> dropBits);
        const uint64_t w = weights != nullptr ? weights[i] : 1;
        Cell& cell = cells[key];
        cell.sum[0] += w * c.r;
        cell.sum[1] += w * c.g;
        cell.sum[2] += w * c.b;
        cell.weight += w;
    }
    std::vector<ColourSample> samples;
    for (const Cell& cell : cells)
        if (cell.weight > 0) samples.push_back(sampleOf(cell.sum, cell.weight));
    return samples;
}

}  // namespace

std::vector<ColourSample> histogramOf(const Rgb* pixels, size_t count, int32_t dropBits,
                                      const uint32_t* weights) {
    const uint32_t mask = (0xFFu >> dropBits) << dropBits;
    if (dropBits >= 3) return countedHistogram(pixels, count, dropBits, weights);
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
        cells.push_back(sampleOf(sum, weight));
    }
    return cells;
}

}  // namespace ilbmcolour
