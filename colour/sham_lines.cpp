// Line after line, each with its own base colour search.
#include "colour/sham_lines.h"

#include <algorithm>

#include "colour/ham_entry_search.h"
#include "colour/palette_grid.h"
#include "colour/progress_tracker.h"

namespace ilbmcolour {

bool shamPicture(const Picture& picture, const ShamSettings& settings,
                 std::vector<Rgb>* linePalettes, std::vector<uint8_t>* codes,
                 ProgressTracker* tracker) {
    const HamLayout layout{4};
    const size_t count = size_t(layout.baseCount());
    const int32_t width = picture.width;
    linePalettes->assign(count * size_t(picture.height), Rgb{0, 0, 0});
    codes->assign(size_t(width) * size_t(picture.height), 0);
    HamLineSearch final(layout, settings.final);
    std::vector<Rgb> previous;
    std::vector<uint8_t> trial(codes->size() / size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        const std::vector<int32_t> rows{y};
        uint8_t* lineCodes = codes->data() + size_t(y) * size_t(width);
        std::vector<Rgb> palette =
            searchHamPalette(picture, rows, layout, settings.search, previous, nullptr);
        // Candidates: the line's own colours on the grid, and the line before's colours.
        std::vector<Rgb> candidates;
        if (settings.entryPasses > 0 || settings.judgedPasses > 0) {
            candidates.assign(previous.begin(), previous.end());
            for (int32_t x = 0; x < width; ++x)
                candidates.push_back(snapColour(picture.row(y)[x], 12));
            std::sort(candidates.begin(), candidates.end(), [](Rgb a, Rgb b) {
                return (a.r << 16 | a.g << 8 | a.b) < (b.r << 16 | b.g << 8 | b.b);
            });
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            for (int32_t pass = 0; pass < settings.entryPasses; ++pass)
                searchEntries(picture.row(y), picture.metricRow(y), width, 1, layout, candidates,
                              &palette);
        }
        int64_t error = final.encode(picture.row(y), picture.metricRow(y), width, palette.data(),
                                     int32_t(count), lineCodes);
        if (settings.freshStart && !previous.empty()) {
            const std::vector<Rgb> fresh =
                searchHamPalette(picture, rows, layout, settings.search, {}, nullptr);
            const int64_t freshError = final.encode(picture.row(y), picture.metricRow(y), width,
                                                    fresh.data(), int32_t(count), trial.data());
            if (freshError < error) {
                palette = fresh;
                error = freshError;
                std::copy(trial.begin(), trial.end(), lineCodes);
            }
        }
        if (settings.judgedPasses > 0) {
            HamLineSearch judgeSearch(layout, settings.judge);
            const EntryJudge judge{&judgeSearch, settings.shortlist};
            const std::vector<Rgb> before = palette;
            for (int32_t pass = 0; pass < settings.judgedPasses; ++pass)
                searchEntries(picture.row(y), picture.metricRow(y), width, 1, layout, candidates,
                              &palette, &judge);
            // Kept only where the search that writes the codes agrees.
            if (palette != before) {
                const int64_t judgedError =
                    final.encode(picture.row(y), picture.metricRow(y), width, palette.data(),
                                 int32_t(count), trial.data());
                if (judgedError < error) {
                    error = judgedError;
                    std::copy(trial.begin(), trial.end(), lineCodes);
                } else {
                    palette = before;
                }
            }
        }
        std::copy(palette.begin(), palette.end(),
                  linePalettes->begin() + std::ptrdiff_t(count * size_t(y)));
        previous = palette;
        if (tracker != nullptr && !tracker->report(double(y + 1) / picture.height)) return false;
    }
    return true;
}

}  // namespace ilbmcolour
