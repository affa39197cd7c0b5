// Median cut on the samples, with the components weighted roughly as the eye weighs them.
#include "colour/median_cut.h"

#include <algorithm>

#include "colour/palette_grid.h"

namespace ilbmcolour {

namespace {

constexpr int64_t COMPONENT_WEIGHT[3] = {3, 4, 2};

int32_t component(const ColourSample& s, int32_t c) {
    return c == 0 ? s.colour.r : c == 1 ? s.colour.g : s.colour.b;
}

struct Box {
    size_t begin, end;
    int64_t spread;  // weighted sum of squares about the mean, of the widest component
    int32_t widest;
};

Box boxOf(const std::vector<ColourSample>& samples, size_t begin, size_t end) {
    Box box{begin, end, 0, 0};
    if (end - begin < 2) return box;
    for (int32_t c = 0; c < 3; ++c) {
        int64_t w = 0, sum = 0, squares = 0;
        for (size_t i = begin; i < end; ++i) {
            const int64_t v = component(samples[i], c);
            w += samples[i].weight;
            sum += samples[i].weight * v;
            squares += samples[i].weight * v * v;
        }
        // w * sum of squares about the mean, so that no division rounds.
        const int64_t spread = COMPONENT_WEIGHT[c] * (squares - sum / w * sum);
        if (spread > box.spread) {
            box.spread = spread;
            box.widest = c;
        }
    }
    return box;
}

}  // namespace

std::vector<Rgb> medianCut(const std::vector<ColourSample>& input, int32_t count,
                           int32_t paletteBits) {
    std::vector<ColourSample> samples = input;
    std::vector<Box> boxes;
    if (!samples.empty()) boxes.push_back(boxOf(samples, 0, samples.size()));
    while (int32_t(boxes.size()) < count) {
        size_t pick = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].spread > 0 &&
                (pick == boxes.size() || boxes[i].spread > boxes[pick].spread))
                pick = i;
        if (pick == boxes.size()) break;  // every box holds a single colour
        const Box box = boxes[pick];
        const int32_t c = box.widest;
        std::sort(samples.begin() + std::ptrdiff_t(box.begin),
                  samples.begin() + std::ptrdiff_t(box.end),
                  [c](const ColourSample& a, const ColourSample& b) {
                      const int32_t x = component(a, c), y = component(b, c);
                      if (x != y) return x < y;
                      const uint32_t ka =
                          uint32_t(a.colour.r) << 16 | uint32_t(a.colour.g) << 8 | a.colour.b;
                      const uint32_t kb =
                          uint32_t(b.colour.r) << 16 | uint32_t(b.colour.g) << 8 | b.colour.b;
                      return ka < kb;
                  });
        int64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i) total += samples[i].weight;
        size_t median = box.begin + 1;
        int64_t below = samples[box.begin].weight;
        while (median < box.end - 1 && 2 * (below + samples[median].weight) <= total)
            below += samples[median++].weight;
        // The boundary between two values of the component nearest to the median (the spread
        // says there is one).
        const auto differs = [&](size_t at) {
            return component(samples[at], c) != component(samples[at - 1], c);
        };
        size_t cut = 0;
        for (size_t d = 0; cut == 0 && d < box.end - box.begin; ++d) {
            if (median + d <= box.end - 1 && differs(median + d)) cut = median + d;
            else if (median >= box.begin + 1 + d && differs(median - d)) cut = median - d;
        }
        if (cut == 0) {  // not reached: a box of one value has no spread
            boxes[pick].spread = 0;
            continue;
        }
        boxes[pick] = boxOf(samples, box.begin, cut);
        boxes.push_back(boxOf(samples, cut, box.end));
    }
    std::vector<Rgb> palette;
    for (const Box& box : boxes) {
        CentroidSums sums;
        for (size_t i = box.begin; i < box.end; ++i)
            sums.add(samples[i].metric, samples[i].colour, samples[i].weight);
        Rgb colour = snapColour(samples[box.begin].colour, paletteBits);
        centroidOf(sums, paletteBits, &colour);
        palette.push_back(colour);
    }
    return palette;
}

}  // namespace ilbmcolour
