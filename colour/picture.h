// The picture the stages work on: the input's pixels copied row after row, each with the
// weights of the error around it.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    std::vector<LocalMetric> metrics;

    const Rgb* row(int32_t y) const { return pixels.data() + size_t(y) * size_t(width); }
    const LocalMetric* metricRow(int32_t y) const {
        return metrics.data() + size_t(y) * size_t(width);
    }
};

// Copies `image` (checked by the caller) and weighs every pixel with its cell's weights
// (MetricCache).
Picture pictureOf(const ImageView& image);

}  // namespace ilbmcolour
