// The error the engine minimises: a perceptual colour difference squared, linearised at the
// colour wanted. The difference is CIELAB's split into lightness, chroma and hue, each divided
// by CIEDE2000's weight for it at the wanted colour (S_L, S_C, S_H), plus a share of plain sRGB
// difference. Around each wanted pixel the squared difference of a shown colour is then the
// quadratic form of the difference of their sRGB components, whose six integer weights are
// made once per wanted colour. Every choice between colours compares these integers.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"

namespace ilbmcolour {

// error = rr*dr^2 + gg*dg^2 + bb*db^2 + rg*dr*dg + rb*dr*db + gb*dg*db, in units of
// 1/METRIC_SCALE of a squared CIELAB difference (the cross weights hold the factor 2).
struct LocalMetric {
    int32_t rr, gg, bb, rg, rb, gb;
};

constexpr int32_t METRIC_SCALE = 1024;

// The weights around `colour`.
LocalMetric metricAt(Rgb colour);

// The weights of a picture's colours, made once for each cell of 8x8x8 colours that the picture
// uses, at the cell's centre: a colour's form is its cell's.
class MetricCache {
public:
    const LocalMetric& at(Rgb colour);

private:
    std::vector<LocalMetric> forms_;
    std::vector<uint8_t> known_;
};

inline int64_t formError(const LocalMetric& m, int32_t dr, int32_t dg, int32_t db) {
    return int64_t(m.rr) * (dr * dr) + int64_t(m.gg) * (dg * dg) + int64_t(m.bb) * (db * db) +
           int64_t(m.rg) * (dr * dg) + int64_t(m.rb) * (dr * db) + int64_t(m.gb) * (dg * db);
}

inline int64_t colourError(const LocalMetric& m, Rgb wanted, Rgb shown) {
    return formError(m, int32_t(shown.r) - wanted.r, int32_t(shown.g) - wanted.g,
                     int32_t(shown.b) - wanted.b);
}

struct Lab {
    double l, a, b;
};

// CIELAB (D65 white) of an sRGB colour, and the 1976 difference of two colours.
Lab labOf(Rgb colour);
double deltaE76(Rgb a, Rgb b);

// The same for the figures of a result, fast: CIELAB's cube root read from a table of 4096
// steps with linear interpolation between them (the mean within a few hundredths of a unit).
class LabFigures {
public:
    LabFigures();
    Lab labOf(Rgb colour) const;
    double deltaE76(Rgb a, Rgb b) const;

private:
    static constexpr int32_t STEPS = 4096;
    std::vector<double> f_;
    std::vector<double> parts_;  // X, Y, Z over their white, in table steps, by component value
};

}  // namespace ilbmcolour
