// SHAM pages: HAM6 whose 16 base colours (12 bits) are chosen for every line alone. A reader
// puts line y's table into the base colours before line y (on an interlaced page table y / 2
// before each even line y; lines past the last table keep it), so each line's colours are
// searched on that line (or pair of lines): from
// the line before's colours and from a fresh median cut, the better after the search. Then each
// of the 16 entries in turn takes the colour, among the line's own colours on the grid and the
// line before's colours, that gives the line the least greedy error (ham_entry_search). At the
// best effort, last, a line search like the one that writes the codes chooses among each
// entry's few best candidates by the greedy error, for the better of the two palettes.
#pragma once
#include <cstdint>
#include <vector>

#include "colour/ham_palette_search.h"
#include "colour/picture.h"

namespace ilbmcolour {

class ProgressTracker;

struct ShamSettings {
    HamPaletteSettings search;
    HamSearchWidth final{16, 8};    // the line search that writes each line's codes
    bool freshStart = true;         // also search from a median cut of the line
    int32_t entryPasses = 1;        // passes of the entry-at-a-time search over the 16 entries
    int32_t judgedPasses = 0;       // passes judged by a line search, last
    int32_t shortlist = 4;          // candidates judged for each entry in those passes
    HamSearchWidth judge{8, 3, 2};  // the line search that judges them
    int32_t linesPerTable = 1;      // 2 on an interlaced page: a table serves a pair of lines
};

// 16 colours a table (a line, or a pair of lines) into `linePalettes` and a HAM6 code a pixel
// into `codes`; false when `tracker` was told to stop.
bool shamPicture(const Picture& picture, const ShamSettings& settings,
                 std::vector<Rgb>* linePalettes, std::vector<uint8_t>* codes,
                 ProgressTracker* tracker);

}  // namespace ilbmcolour
