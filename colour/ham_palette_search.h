// Base colours searched for the hold-and-modify error itself. A first palette comes from median
// cut and Lloyd's iterations on the pixels; then rounds of moves, each kept only when encoding
// the training lines with it (by the line search) gives less error:
// - every base colour moves to the colour of least error for the pixels coded with it, and
//   colours no pixel takes move to the worst shown pixels;
// - Lloyd's iterations again with every pixel weighted by how badly it is shown now, so that
//   base colours gather where modifies cannot follow;
// - (at the best effort) every component of every base colour is nudged a step up and down.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/ham_line_search.h"
#include "colour/picture.h"

namespace ilbmcolour {

class ProgressTracker;

struct HamPaletteSettings {
    int32_t paletteBits = 12;
    int32_t rounds = 4;            // rounds of moves at most
    int32_t kmeansIterations = 6;  // in the first palette and in each weighted move
    int32_t histogramDrop = 2;     // low bits merged in the first palette's histogram
    bool nudge = false;
    HamSearchWidth search{4, 4};  // the line search the moves are judged by
};

// Base colours for the lines `rows` of `picture` (their error judged on those lines alone),
// starting from `start` when it holds the layout's count of colours, else from median cut.
// `tracker` (may be null) hears the rounds; a stop leaves the best palette found so far.
std::vector<Rgb> searchHamPalette(const Picture& picture, const std::vector<int32_t>& rows,
                                  HamLayout layout, const HamPaletteSettings& settings,
                                  const std::vector<Rgb>& start, ProgressTracker* tracker);

}  // namespace ilbmcolour
