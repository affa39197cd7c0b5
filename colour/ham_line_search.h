// The codes of one hold-and-modify line of least summed error for given base colours: a beam
// search over the colour of the pixel to the left (all a decoder remembers), which with a wide
// enough beam and window is the exact dynamic programme over that colour. At every pixel the
// `beam` cheapest distinct colours reached survive; each is followed by the base colours (from
// the cheapest survivor only: a base colour does not depend on its left) and by the `window`
// data values nearest the wanted component for each of the three modifies. With `bases` set,
// only that many base colours of least error are offered at a pixel, found among a short list
// of the nearest base colours kept for each cell of 8x8x8 colours (made when first needed after
// the base colours change), so that a pixel weighs a few base colours rather than all 64.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ham_codes.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

struct HamSearchWidth {
    int32_t beam;       // colours kept at each pixel, at least 1 (1: a greedy choice)
    int32_t window;     // data values tried for each modify, at least 1
    int32_t bases = 0;  // base colours offered at each pixel; 0: all of them
};

class HamLineSearch {
public:
    HamLineSearch(HamLayout layout, HamSearchWidth width);

    // The least error found for the `width` pixels `wanted` (with their forms) under the
    // `baseCount` base colours `base`; the codes into `codes` when it is not null.
    int64_t encode(const Rgb* wanted, const LocalMetric* metrics, int32_t width, const Rgb* base,
                   int32_t baseCount, uint8_t* codes);

private:
    // The cell lists for `base`, made anew when the base colours differ from the last call's.
    void useBases(const Rgb* base, int32_t baseCount);
    // The base colours of least error for one pixel, into `offered_`.
    int32_t offeredBases(Rgb wanted, const LocalMetric& m, const Rgb* base, int32_t baseCount);
    int64_t encodeGreedy(const Rgb* wanted, const LocalMetric* metrics, int32_t width,
                         const Rgb* base, int32_t baseCount, uint8_t* codes);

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
    // Cell lists: `listLength_` base indices for each cell, valid where the cell's stamp is
    // `basesStamp_`.
    std::vector<Rgb> lastBases_;
    int32_t listLength_ = 0;
    std::vector<uint8_t> cellLists_;
    std::vector<uint32_t> cellStamps_;
    uint32_t basesStamp_ = 0;
    struct Offer {
        int64_t error;
        int32_t index;
    };
    std::vector<Offer> offered_;  // a pixel's base colours offered, first of all
    bool few_ = false;            // candidates few enough to be found by a scan
};

}  // namespace ilbmcolour
