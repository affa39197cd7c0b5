// Base colours searched one entry at a time: for each entry in turn, every colour of a candidate
// list is tried in its place and the one of least greedy hold-and-modify error over the lines is
// kept. While one entry is searched each pixel's best of the other base colours is known, so a
// candidate costs one colour error and the three modifies a pixel. SHAM's line colours are
// searched so over the line's own colours and the neighbouring lines' colours.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ham_codes.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

// `palette` changed in place where a candidate lowers the error of the `lines` rows of `width`
// pixels `wanted` (with their forms); returns the error at the end.
int64_t searchEntries(const Rgb* wanted, const LocalMetric* metrics, int32_t width, int32_t lines,
                      HamLayout layout, const std::vector<Rgb>& candidates,
                      std::vector<Rgb>* palette);

}  // namespace ilbmcolour
