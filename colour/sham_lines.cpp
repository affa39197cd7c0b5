// Line after line (or pair after pair), each with its own base colour search.
#include "colour/sham_lines.h"

#include <algorithm>
#include <cassert>

#include "colour/ham_entry_search.h"
#include "colour/palette_grid.h"
#include "colour/progress_tracker.h"

namespace ilbmcolour {

namespace {

// The codes of `lines` lines from line `y` under `palette` into `codes` (the group's own), and
// their error.
int64_t encodeLines(HamLineSearch* search, const Picture& picture, int32_t y, int32_t lines,
                    const std::vector<Rgb>& palette, uint8_t* codes) {
    int64_t error = 0;
    for (int32_t k = 0; k < lines; ++k)
        error += search->encode(picture.row(y + k), picture.metricRow(y + k), picture.width,
                                palette.data(), int32_t(palette.size()),
                                codes + size_t(k) * size_t(picture.width));
    return error;
}

}  // namespace

bool shamPicture(const Picture& picture, const ShamSettings& settings,
                 std::vector<Rgb>* linePalettes, std::vector<uint8_t>* codes,
                 ProgressTracker* tracker) {
    const HamLayout layout{4};
    const size_t count = size_t(layout.baseCount());
    const int32_t width = picture.width, step = settings.linesPerTable;
    assert(step == 1 || step == 2);
    const int32_t tables = (picture.height + step - 1) / step;
    linePalettes->assign(count * size_t(tables), Rgb{0, 0, 0});
    codes->assign(size_t(width) * size_t(picture.height), 0);
    HamLineSearch final(layout, settings.final);
    std::vector<Rgb> previous;
    std::vector<uint8_t> trial(size_t(width) * size_t(step));
    for (int32_t table = 0; table < tables; ++table) {
        // The lines this table serves, side by side in the picture.
        const int32_t y = table * step, lines = std::min(step, picture.height - y);
        std::vector<int32_t> rows;
        for (int32_t k = 0; k < lines; ++k) rows.push_back(y + k);
        const Rgb* wanted = picture.row(y);
        const LocalMetric* metrics = picture.metricRow(y);
        uint8_t* groupCodes = codes->data() + size_t(y) * size_t(width);
        std::vector<Rgb> palette =
            searchHamPalette(picture, rows, layout, settings.search, previous, nullptr);
        // Candidates: the lines' own colours on the grid, and the table before's colours.
        std::vector<Rgb> candidates;
        if (settings.entryPasses > 0 || settings.judgedPasses > 0) {
            candidates.assign(previous.begin(), previous.end());
            for (size_t i = 0; i < size_t(width) * size_t(lines); ++i)
                candidates.push_back(snapColour(wanted[i], 12));
            std::sort(candidates.begin(), candidates.end(), [](Rgb a, Rgb b) {
                return (a.r << 16 | a.g << 8 | a.b) < (b.r << 16 | b.g << 8 | b.b);
            });
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            for (int32_t pass = 0; pass < settings.entryPasses; ++pass)
                searchEntries(wanted, metrics, width, lines, layout, candidates, &palette);
        }
        int64_t error = encodeLines(&final, picture, y, lines, palette, groupCodes);
        // Encodes the group into `trial` under `other`; its codes are kept when they do better.
        const auto better = [&](const std::vector<Rgb>& other) {
            const int64_t e = encodeLines(&final, picture, y, lines, other, trial.data());
            if (e >= error) return false;
            error = e;
            std::copy(trial.begin(), trial.begin() + std::ptrdiff_t(width) * lines, groupCodes);
            return true;
        };
        if (settings.freshStart && !previous.empty()) {
            const std::vector<Rgb> fresh =
                searchHamPalette(picture, rows, layout, settings.search, {}, nullptr);
            if (better(fresh)) palette = fresh;
        }
        if (settings.judgedPasses > 0) {
            HamLineSearch judgeSearch(layout, settings.judge);
            const EntryJudge judge{&judgeSearch, settings.shortlist};
            const std::vector<Rgb> before = palette;
            for (int32_t pass = 0; pass < settings.judgedPasses; ++pass)
                searchEntries(wanted, metrics, width, lines, layout, candidates, &palette, &judge);
            // Kept only where the search that writes the codes agrees.
            if (palette != before && !better(palette)) palette = before;
        }
        std::copy(palette.begin(), palette.end(),
                  linePalettes->begin() + std::ptrdiff_t(count * size_t(table)));
        previous = palette;
        if (tracker != nullptr && !tracker->report(double(table + 1) / tables)) return false;
    }
    return true;
}

}  // namespace ilbmcolour
