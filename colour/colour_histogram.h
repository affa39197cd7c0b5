// The distinct colours of a set of pixels, with how often each occurs: what the quantisers work
// on instead of every pixel. Colours that differ only in their lowest bits may share a cell,
// whose colour is then its members' mean.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

struct ColourSample {
    Rgb colour;
    LocalMetric metric;  // the error's weights around `colour`
    int64_t weight;      // pixels in the cell (times a pixel's weight, where pixels have one)
};

// The cells of `count` pixels with `dropBits` (0 to 4) low bits of each component merged, in
// the order of their colours; `weights` (null: 1 each) weighs every pixel.
std::vector<ColourSample> histogramOf(const Rgb* pixels, size_t count, int32_t dropBits,
                                      const uint32_t* weights = nullptr);

}  // namespace ilbmcolour
