// What each effort level sets in the stages: histogram detail, iterations, rounds of the base
// colour search and the widths of the hold-and-modify line search.
#pragma once
#include <cstdint>

#include "colour/colour_engine.h"
#include "colour/ham_palette_search.h"
#include "colour/kmeans_refine.h"

namespace ilbmcolour {

struct IndexedEffort {
    int32_t histogramDrop;
    int32_t iterations;
};

struct HamEffort {
    HamPaletteSettings palette;
    int32_t trainingStep;  // every how many lines the base colour search trains on
    HamSearchWidth final;  // the line search of the page's codes
};

IndexedEffort indexedEffort(Effort effort);
HamEffort hamEffort(Effort effort, HamLayout layout, int32_t paletteBits);
// For SHAM: the search of each line's colours.
HamEffort shamEffort(Effort effort);

}  // namespace ilbmcolour
