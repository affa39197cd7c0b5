// Every pixel to the index of the palette colour it is shown as, plainly, by Floyd-Steinberg
// error diffusion or by an 8x8 Bayer matrix.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/picture.h"

namespace ilbmcolour {

class ProgressTracker;

// One index per pixel into `palette` (the colours as shown, at most 256); false when `tracker`
// was told to stop.
bool remapPicture(const Picture& picture, const std::vector<Rgb>& palette, Dither dither,
                  std::vector<uint8_t>* values, ProgressTracker* tracker);

}  // namespace ilbmcolour
