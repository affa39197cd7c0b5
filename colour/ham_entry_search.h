// Base colours searched one entry at a time: for each entry in turn, every colour of a candidate
// list is tried in its place and the one of least greedy hold-and-modify error over the lines is
// kept. While one entry is searched each pixel's best of the other base colours is known, so a
// candidate costs one colour error and the three modifies a pixel. SHAM's line colours are
// searched so over the line's own colours and the neighbouring lines' colours. The greedy error
// only ranks the candidates: with a judge, each entry's few best candidates are encoded again by
// the line search that writes the codes, and the one it encodes with least error is kept.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ham_codes.h"
#include "colour/ham_line_search.h"
#include "colour/perceptual_metric.h"

namespace ilbmcolour {

struct EntryJudge {
    HamLineSearch* search;
    int32_t shortlist;  // candidates of least greedy error judged for each entry, at least 1
};

// `palette` changed in place where a candidate lowers the error of the `lines` rows of `width`
// pixels `wanted` (with their forms); returns the error at the end: the greedy error, or the
// judge's when there is one.
int64_t searchEntries(const Rgb* wanted, const LocalMetric* metrics, int32_t width, int32_t lines,
                      HamLayout layout, const std::vector<Rgb>& candidates,
                      std::vector<Rgb>* palette, const EntryJudge* judge = nullptr);

}  // namespace ilbmcolour
