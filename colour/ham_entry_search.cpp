// The entry-at-a-time search with each pixel's best other base colour known beforehand.
#include "colour/ham_entry_search.h"

#include <algorithm>

namespace ilbmcolour {

namespace {

// Improves a base palette in place, one entry after another. For the entry in hand, the best error
// and colour the other entries give at each pixel are found once, so trying a candidate costs one
// base colour comparison a pixel instead of one for each entry. Candidates are ranked by a greedy
// encode. Without a judge the best one replaces the entry if it lowers that error; with a judge
// the greedy ranking only makes a short list, and the judge's own line search decides. Later
// entries are searched against the changes already made.
struct OtherBest {
    std::vector<int64_t> error;
    std::vector<Rgb> colour;
};

// The best of the base colours other than `entry` at every pixel.
void othersOf(const Rgb* wanted, const LocalMetric* metrics, size_t count,
              const std::vector<Rgb>& palette, size_t entry, OtherBest* o) {
    o->error.assign(count, INT64_MAX);
    o->colour.assign(count, Rgb{0, 0, 0});
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < palette.size(); ++k) {
            if (k == entry) continue;
            const int64_t e = colourError(metrics[i], wanted[i], palette[k]);
            if (e < o->error[i]) {
                o->error[i] = e;
                o->colour[i] = palette[k];
            }
        }
}

// The nearest value a modify can reach, as the low bits of `left` stay. With shift 4, want 200 and
// left 37 keep 5, then (200 - 5 + 8) >> 4 is 12, which gives 197. The clamp matters at the ends:
// want 255 with left 0 would round to 16, and is held at 15, giving 240.
uint8_t modified(int32_t want, uint8_t left, int32_t shift, int32_t kept, int32_t top) {
    const int32_t low = left & kept;
    return uint8_t(std::clamp((want - low + (1 << shift) / 2) >> shift, 0, top) << shift | low);
}

// The greedy encode's error with `candidate` beside the other base colours.
int64_t greedyError(const Rgb* wanted, const LocalMetric* metrics, int32_t width, int32_t lines,
                    HamLayout layout, const OtherBest& others, Rgb candidate, int64_t bound) {
    const int32_t shift = layout.shift(), kept = int32_t(layout.keptMask());
    const int32_t top = layout.baseCount() - 1;
    int64_t total = 0;
    // The bound is tested between lines only. A total at or above it may cover just some of the
    // lines, so it is good for rejecting a candidate and not as a figure.
    for (int32_t y = 0; y < lines && total < bound; ++y) {
        Rgb left{0, 0, 0};
        const size_t row = size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = row + size_t(x);
            const Rgb t = wanted[at];
            const LocalMetric& m = metrics[at];
            // Later options must be strictly better, so a tie goes to a base colour before a
            // modify.
            int64_t best = others.error[at];
            Rgb shown = others.colour[at];
            const int64_t c = colourError(m, t, candidate);
            if (c < best) {
                best = c;
                shown = candidate;
            }
            const Rgb blue{left.r, left.g, modified(t.b, left.b, shift, kept, top)};
            const Rgb red{modified(t.r, left.r, shift, kept, top), left.g, left.b};
            const Rgb green{left.r, modified(t.g, left.g, shift, kept, top), left.b};
            for (const Rgb& option : {blue, red, green}) {
                const int64_t e = colourError(m, t, option);
                if (e < best) {
                    best = e;
                    shown = option;
                }
            }
            total += best;
            // The pick is final and the next pixel's modifies build on it. A cheap pick here can
            // therefore cost more further right, which is what a judge can weigh differently.
            left = shown;
        }
    }
    return total;
}

// The judge's error for the `lines` rows under `palette`.
int64_t judgedError(const Rgb* wanted, const LocalMetric* metrics, int32_t width, int32_t lines,
                    const std::vector<Rgb>& palette, const EntryJudge& judge) {
    int64_t total = 0;
    for (int32_t y = 0; y < lines; ++y) {
        const size_t row = size_t(y) * size_t(width);
        total += judge.search->encode(wanted + row, metrics + row, width, palette.data(),
                                      int32_t(palette.size()), nullptr);
    }
    return total;
}

// Holds the greedy error, which orders the short list but is never compared with a judge's error.
struct Ranked {
    int64_t error;
    size_t index;  // in the candidates
};

}  // namespace

int64_t searchEntries(const Rgb* wanted, const LocalMetric* metrics, int32_t width, int32_t lines,
                      HamLayout layout, const std::vector<Rgb>& candidates,
                      std::vector<Rgb>* palette, const EntryJudge* judge) {
    const size_t count = size_t(width) * size_t(lines);
    OtherBest others;
    std::vector<Ranked> shortlist;
    // At least 1, so that back() has an element whenever the list counts as full.
    const size_t keep = judge != nullptr ? size_t(std::max(judge->shortlist, 1)) : 1;
    int64_t error = INT64_MAX;
    int64_t judged =
        judge != nullptr ? judgedError(wanted, metrics, width, lines, *palette, *judge) : INT64_MAX;
    for (size_t entry = 0; entry < palette->size(); ++entry) {
        // Has to be redone for each entry, since the one before may just have changed.
        othersOf(wanted, metrics, count, *palette, entry, &others);
        Rgb& held = (*palette)[entry];
        // Run without a bound to get the full error of the palette as it stands; after the last
        // entry, this or the winner's error is what is returned.
        error = greedyError(wanted, metrics, width, lines, layout, others, held, INT64_MAX);
        shortlist.clear();
        for (size_t i = 0; i < candidates.size(); ++i) {
            const Rgb c = candidates[i];
            if (c == held) continue;
            // Lines stop adding once past the bound: it only cuts losers short.
            const int64_t bound = shortlist.size() < keep ? (judge != nullptr ? INT64_MAX : error)
                                                          : shortlist.back().error;
            const int64_t e = greedyError(wanted, metrics, width, lines, layout, others, c, bound);
            // Drops ties and cut-off totals alike, so the earlier of two equal candidates stays.
            if (e >= bound) continue;
            const Ranked r{e, i};
            shortlist.insert(std::upper_bound(shortlist.begin(), shortlist.end(), r,
                                              [](const Ranked& a, const Ranked& b) {
                                                  return a.error < b.error;
                                              }),
                             r);
            // With room for 2, errors 50, 30 and 40 arriving in turn leave 30 and 40, and the next
            // candidate must beat 40.
            if (shortlist.size() > keep) shortlist.pop_back();
        }
        if (judge == nullptr) {
            if (!shortlist.empty()) {
                error = shortlist.front().error;
                held = candidates[shortlist.front().index];
            }
            continue;
        }
        // The judge sees every short-listed candidate in the entry's place; the held colour
        // stays unless one does better.
        Rgb chosen = held;
        // `held` refers into the palette, so each assignment puts the candidate on trial where the
        // judge reads it. `judged` carries over between entries and only ever falls.
        for (const Ranked& r : shortlist) {
            held = candidates[r.index];
            const int64_t e = judgedError(wanted, metrics, width, lines, *palette, *judge);
            if (e < judged) {
                judged = e;
                chosen = held;
            }
        }
        // Needed even when no candidate won, as the last trial is still in the palette.
        held = chosen;
    }
    return judge != nullptr ? judged : error;
}

}  // namespace ilbmcolour
