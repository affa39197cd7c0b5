// Grid rounding and the weighted centroid of a group of pixels.
#include "colour/palette_grid.h"

namespace ilbmcolour {

uint8_t snapComponent(double value, int32_t paletteBits) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    if (paletteBits == 12) return uint8_t(17 * int32_t(value / 17 + 0.5));
    return uint8_t(int32_t(value + 0.5));
}

Rgb snapColour(Rgb colour, int32_t paletteBits) {
    return Rgb{snapComponent(colour.r, paletteBits), snapComponent(colour.g, paletteBits),
               snapComponent(colour.b, paletteBits)};
}

namespace {

// Adds `w` times the form around the components (r, g, b), which may pass 255.
void addPoint(CentroidSums* s, const LocalMetric& mt, int64_t r, int64_t g, int64_t b, int64_t w) {
    // The whole symmetric matrix times 2: the cross weights hold twice the off-diagonal entry.
    const int64_t rr = 2 * int64_t(mt.rr), gg = 2 * int64_t(mt.gg), bb = 2 * int64_t(mt.bb);
    const int64_t rg = mt.rg, rb = mt.rb, gb = mt.gb;
    s->m[0] += w * rr;
    s->m[1] += w * gg;
    s->m[2] += w * bb;
    s->m[3] += w * rg;
    s->m[4] += w * rb;
    s->m[5] += w * gb;
    s->mx[0] += w * (rr * r + rg * g + rb * b);
    s->mx[1] += w * (rg * r + gg * g + gb * b);
    s->mx[2] += w * (rb * r + gb * g + bb * b);
    s->weight += w;
}

}  // namespace

// A pixel shown as the colour counts four times: a pixel shown as its half, (x - c/2)' M
// (x - c/2) = (2x - c)' M (2x - c) / 4, is the point 2x at a quarter of the weight.
void CentroidSums::add(const LocalMetric& mt, Rgb x, int64_t w) {
    addPoint(this, mt, x.r, x.g, x.b, 4 * w);
}

void CentroidSums::addHalf(const LocalMetric& mt, Rgb x, int64_t w) {
    addPoint(this, mt, 2 * int64_t(x.r), 2 * int64_t(x.g), 2 * int64_t(x.b), w);
}

void CentroidSums::merge(const CentroidSums& o) {
    for (int32_t i = 0; i < 6; ++i) m[i] += o.m[i];
    for (int32_t i = 0; i < 3; ++i) mx[i] += o.mx[i];
    weight += o.weight;
}

bool centroidOf(const CentroidSums& s, int32_t paletteBits, Rgb* out) {
    if (s.weight <= 0) return false;
    // (sum w M) c = sum w M x, by Cramer's rule; M symmetric with a = rr, d = rg, e = rb ...
    const double a = double(s.m[0]), b = double(s.m[1]), c = double(s.m[2]);
    const double d = double(s.m[3]), e = double(s.m[4]), f = double(s.m[5]);
    const double x = double(s.mx[0]), y = double(s.mx[1]), z = double(s.mx[2]);
    const double det = a * (b * c - f * f) - d * (d * c - f * e) + e * (d * f - b * e);
    if (!(det > 0)) return false;
    const double r = (x * (b * c - f * f) - d * (y * c - f * z) + e * (y * f - b * z)) / det;
    const double g = (a * (y * c - f * z) - x * (d * c - f * e) + e * (d * z - y * e)) / det;
    const double bl = (a * (b * z - y * f) - d * (d * z - y * e) + x * (d * f - b * e)) / det;
    *out = Rgb{snapComponent(r, paletteBits), snapComponent(g, paletteBits),
               snapComponent(bl, paletteBits)};
    return true;
}

}  // namespace ilbmcolour
