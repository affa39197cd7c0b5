// The palette entry a pixel is best shown as: least error under the pixel's form, the lowest
// index of equal ones. The wanted colour may lie outside 0-255 (error carried by dithering).
#pragma once
#include <cstdint>

#include "colour/colour_engine.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

inline int32_t nearestColour(const LocalMetric& m, int32_t r, int32_t g, int32_t b,
                             const Rgb* palette, int32_t count, int64_t* error = nullptr) {
    int32_t best = 0;
    int64_t least = INT64_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t e = formError(m, palette[i].r - r, palette[i].g - g, palette[i].b - b);
        if (e < least) {
            least = e;
            best = i;
        }
    }
    if (error != nullptr) *error = least;
    return best;
}

}  // namespace ilbmcolour
