// The settings of the three effort levels, chosen on the quality benchmark (bench/README.md):
// a wider final line search pays at every level, while the base colour search gains little past
// a few rounds at `standard`.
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
    switch (effort) {
        case Effort::fast:
            e.palette.rounds = 2;
            e.palette.kmeansIterations = 4;
            e.palette.histogramDrop = 3;
            e.palette.search = HamSearchWidth{1, 3};
            e.trainingStep = 4;
            e.final = HamSearchWidth{4, wide ? 4 : 5};
            break;
        case Effort::best:
            e.palette.rounds = 12;
            e.palette.kmeansIterations = 10;
            e.palette.histogramDrop = 1;
            e.palette.nudge = true;
            e.palette.search = HamSearchWidth{4, 4};
            e.trainingStep = 2;
            e.final = HamSearchWidth{64, wide ? 12 : 8};
            break;
        default:
            e.palette.rounds = 6;
            e.palette.kmeansIterations = 6;
            e.palette.histogramDrop = 2;
            e.palette.search = HamSearchWidth{4, 4};
            e.trainingStep = 2;
            e.final = HamSearchWidth{32, wide ? 8 : 8};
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
