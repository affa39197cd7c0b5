// The colours a palette can hold: 12 bits (each component a nibble repeated, n * 17, as the
// original chip set shows a 4-bit register) or 24 bits; and the colour of least summed error for
// a group of pixels, put on that grid.
#pragma once
#include <cstdint>

#include "colour/colour_engine.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

// The nearest colour of the grid to a component value (rounded, clamped to 0-255).
uint8_t snapComponent(double value, int32_t paletteBits);
Rgb snapColour(Rgb colour, int32_t paletteBits);

// Sums over a group of pixels of weight * M and weight * M * colour, M each pixel's form: the
// colour c minimising sum weight * (x - c)' M (x - c) solves (sum w M) c = sum w M x.
struct CentroidSums {
    int64_t m[6] = {};  // rr, gg, bb, rg, rb, gb as in LocalMetric (cross weights doubled)
    int64_t mx[3] = {};
    int64_t weight = 0;

    // A pixel wanting `x`, `w` times, shown as the colour itself or as its half.
    void add(const LocalMetric& metric, Rgb x, int64_t w);
    void addHalf(const LocalMetric& metric, Rgb x, int64_t w);
    void merge(const CentroidSums& other);
};

// The colour of least error for the sums on the grid; false when the group is empty (or its
// form singular), leaving `out` as it was.
bool centroidOf(const CentroidSums& sums, int32_t paletteBits, Rgb* out);

}  // namespace ilbmcolour
