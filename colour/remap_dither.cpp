// Remapping with the three kinds of dither. Error diffusion carries the error in sixteenths of a
// component step, left to right on every line; the ordered dither's amplitude follows the
// palette's size (a palette of n colours is about n^(1/3) steps a component).
#include "colour/remap_dither.h"

#include <algorithm>

#include "colour/nearest_colour.h"
#include "colour/progress_tracker.h"

namespace ilbmcolour {

namespace {

constexpr int32_t BAYER[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Component steps between neighbouring colours of a palette of `count` colours, roughly.
int32_t orderedAmplitude(size_t count) {
    int32_t root = 1;
    while (size_t(root + 1) * size_t(root + 1) * size_t(root + 1) <= count) ++root;
    return std::max(8, 128 / root);
}

// Error diffusion keeps the wanted colour within this much of the component range.
constexpr int32_t DIFFUSION_MARGIN = 48;

}  // namespace

bool remapPicture(const Picture& picture, const std::vector<Rgb>& palette, Dither dither,
                  std::vector<uint8_t>* values, ProgressTracker* tracker) {
    const int32_t width = picture.width, height = picture.height;
    const int32_t count = int32_t(palette.size());
    values->assign(size_t(width) * size_t(height), 0);
    const int32_t amplitude = orderedAmplitude(palette.size());
    // Errors for this line and the next, in sixteenths, with a pixel of room either side.
    std::vector<int32_t> here(3 * size_t(width + 2), 0), next(3 * size_t(width + 2), 0);
    for (int32_t y = 0; y < height; ++y) {
        const Rgb* row = picture.row(y);
        const LocalMetric* metrics = picture.metricRow(y);
        uint8_t* out = values->data() + size_t(y) * size_t(width);
        std::fill(next.begin(), next.end(), 0);
        for (int32_t x = 0; x < width; ++x) {
            int32_t want[3] = {row[x].r, row[x].g, row[x].b};
            if (dither == Dither::ordered) {
                const int32_t offset = (2 * BAYER[y & 7][x & 7] - 63) * amplitude / 128;
                for (int32_t& c : want) c = std::clamp(c + offset, 0, 255);
            } else if (dither == Dither::floydSteinberg) {
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t carried = here[3 * size_t(x + 1) + size_t(c)];
                    const int32_t rounded =
                        carried >= 0 ? (carried + 8) / 16 : -((-carried + 8) / 16);
                    want[c] =
                        std::clamp(want[c] + rounded, -DIFFUSION_MARGIN, 255 + DIFFUSION_MARGIN);
                }
            }
            const int32_t at =
                nearestColour(metrics[x], want[0], want[1], want[2], palette.data(), count);
            out[x] = uint8_t(at);
            if (dither != Dither::floydSteinberg) continue;
            const int32_t shown[3] = {palette[size_t(at)].r, palette[size_t(at)].g,
                                      palette[size_t(at)].b};
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t error = want[c] - shown[c];  // whole steps; spread in sixteenths
                here[3 * size_t(x + 2) + size_t(c)] += 7 * error;
                next[3 * size_t(x) + size_t(c)] += 3 * error;
                next[3 * size_t(x + 1) + size_t(c)] += 5 * error;
                next[3 * size_t(x + 2) + size_t(c)] += 1 * error;
            }
        }
        std::swap(here, next);
        if (tracker != nullptr && !tracker->report(double(y + 1) / height)) return false;
    }
    return true;
}

}  // namespace ilbmcolour
