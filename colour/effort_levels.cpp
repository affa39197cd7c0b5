// The settings of the three effort levels, chosen on the quality benchmark (bench/README.md).
// `fast` encodes with one data value a modify and the nearest base colour from the cell lists,
// keeping 2 survivors on HAM6 and 1 (greedy) on HAM8, after a median cut, a few Lloyd's
// iterations and a round of moves on every eighth or sixteenth line; `standard` adds the
// nudging of every base colour component (HAM6) and a line search of 8 survivors; `best` searches
// longer and wider.
#include "colour/effort_levels.h"

namespace ilbmcolour {

IndexedEffort indexedEffort(Effort effort) {
    switch (effort) {
        case Effort::fast:
            return IndexedEffort{3, 4};
        case Effort::best:
            return IndexedEffort{0, 40};
        default:
            return IndexedEffort{2, 12};
    }
}

HamEffort hamEffort(Effort effort, HamLayout layout, int32_t paletteBits) {
    const bool wide = layout.dataBits > 4;
    HamEffort e{};
    e.palette.paletteBits = paletteBits;
    e.palette.search = HamSearchWidth{1, 1, 1};
    switch (effort) {
        case Effort::fast:
            e.palette.rounds = 1;
            e.palette.kmeansIterations = wide ? 3 : 4;
            e.palette.histogramDrop = 3;
            e.trainingStep = wide ? 16 : 8;
            e.final = HamSearchWidth{wide ? 1 : 2, 1, 1};
            break;
        case Effort::best:
            e.palette.rounds = 6;
            e.palette.kmeansIterations = 10;
            e.palette.histogramDrop = 1;
            e.palette.nudge = true;
            e.trainingStep = wide ? 8 : 2;
            e.final = HamSearchWidth{32, 6, 4};
            break;
        default:
            // HAM8's 64 base colours make nudging slow for what it gives; more rounds of the
            // other moves on more lines pay there instead.
            e.palette.rounds = wide ? 3 : 2;
            e.palette.kmeansIterations = 6;
            e.palette.histogramDrop = 2;
            e.palette.nudge = !wide;
            e.trainingStep = wide ? 4 : 8;
            e.final = HamSearchWidth{8, wide ? 4 : 3, 2};
            break;
    }
    return e;
}

HamEffort shamEffort(Effort effort) {
    HamEffort e = hamEffort(effort, HamLayout{4}, 12);
    e.palette.nudge = false;
    e.palette.rounds = effort == Effort::fast ? 1 : effort == Effort::best ? 6 : 3;
    e.palette.histogramDrop = 0;
    return e;
}

}  // namespace ilbmcolour
