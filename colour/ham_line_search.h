// The codes of one hold-and-modify line of least summed error for given base colours: a beam
// search over the colour of the pixel to the left (all a decoder remembers), which with a wide
// enough beam and window is the exact dynamic programme over that colour. At every pixel the
// `beam` cheapest distinct colours reached survive; each is followed by every base colour (from
// the cheapest survivor only: a base colour does not depend on its left) and by the `window`
// data values nearest the wanted component for each of the three modifies.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ham_codes.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

struct HamSearchWidth {
    int32_t beam;    // colours kept at each pixel, at least 1 (1: a greedy choice)
    int32_t window;  // data values tried for each modify, at least 1
};

class HamLineSearch {
public:
    HamLineSearch(HamLayout layout, HamSearchWidth width);

    // The least error found for the `width` pixels `wanted` (with their forms) under the
    // `baseCount` base colours `base`; the codes into `codes` when it is not null.
    int64_t encode(const Rgb* wanted, const LocalMetric* metrics, int32_t width, const Rgb* base,
                   int32_t baseCount, uint8_t* codes);

private:
    struct Node {
        int64_t cost;
        uint32_t colour;  // 0xRRGGBB
        int32_t parent;   // index in the previous pixel's survivors
        uint8_t code;
    };
    HamLayout layout_;
    HamSearchWidth width_;
    std::vector<Node> survivors_;  // `beam` a pixel, pixel after pixel
    std::vector<int32_t> counts_;  // survivors at each pixel
    std::vector<Node> candidates_;
    std::vector<int32_t> slots_;    // hash of candidate colours: index in candidates_
    std::vector<uint32_t> stamps_;  // the pixel each slot was last set for
    uint32_t stamp_ = 0;
};

}  // namespace ilbmcolour
