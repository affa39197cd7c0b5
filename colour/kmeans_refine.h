// Lloyd's iterations on a palette: every sample goes to the colour it is shown best as, then
// every colour moves to the colour of least error for its samples, on the palette's grid. With
// `halfBrite` each of the colours also shows as its half, and the samples shown as a half pull
// the colour too.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_histogram.h"

namespace ilbmcolour {

class ProgressTracker;

struct KMeansSettings {
    int32_t iterations = 8;
    int32_t paletteBits = 24;
    bool halfBrite = false;
};

// The colour every (non-negative) component halved shows, as a reader makes it.
inline Rgb halfOf(Rgb c) { return Rgb{uint8_t(c.r >> 1), uint8_t(c.g >> 1), uint8_t(c.b >> 1)}; }

// The palette as shown: the colours, and with `halfBrite` their halves after them.
std::vector<Rgb> shownPalette(const std::vector<Rgb>& colours, bool halfBrite);

// Refines `palette` in place (its size kept; a colour no sample takes moves to the sample of
// largest error), and returns the summed error of the samples at the end. Stops early when
// nothing moves, or when `tracker` (may be null) was told to stop.
int64_t refineKMeans(const std::vector<ColourSample>& samples, std::vector<Rgb>* palette,
                     const KMeansSettings& settings, ProgressTracker* tracker);

}  // namespace ilbmcolour
