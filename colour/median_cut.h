// A first palette by median cut: the box of samples with the largest weighted spread is cut at
// its weighted median across its widest component, until there are enough boxes; each box gives
// the colour of least error for its samples.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_histogram.h"

namespace ilbmcolour {

// At most `count` colours on the grid of `paletteBits`: fewer when the samples have fewer
// distinct colours.
std::vector<Rgb> medianCut(const std::vector<ColourSample>& samples, int32_t count,
                           int32_t paletteBits);

}  // namespace ilbmcolour
