// The rounds of the base colour search.
#include "colour/ham_palette_search.h"

#include <algorithm>

#include "colour/colour_histogram.h"
#include "colour/kmeans_refine.h"
#include "colour/median_cut.h"
#include "colour/palette_grid.h"
#include "colour/progress_tracker.h"

namespace ilbmcolour {

namespace {

// The training lines' pixels side by side, with the codes and errors of the last encode.
struct Training {
    // Row y starts at y * width in all four vectors, which have equal length.
    std::vector<Rgb> pixels;
    std::vector<LocalMetric> metrics;
    std::vector<uint8_t> codes;
    std::vector<int64_t> errors;
    int32_t width = 0, lines = 0;
};

// Encodes every training line under `palette`; the codes and per-pixel errors when `keep`.
int64_t encodeAll(Training* t, HamLineSearch* search, HamLayout layout,
                  const std::vector<Rgb>& palette, bool keep) {
    int64_t total = 0;
    const int32_t count = int32_t(palette.size());
    std::vector<Rgb> shown(size_t(t->width));
    for (int32_t y = 0; y < t->lines; ++y) {
        const size_t at = size_t(y) * size_t(t->width);
        // A trial without `keep` leaves the stored codes and errors alone, so they still describe
        // the palette last encoded with it.
        uint8_t* codes = keep ? t->codes.data() + at : nullptr;
        total += search->encode(t->pixels.data() + at, t->metrics.data() + at, t->width,
                                palette.data(), count, codes);
        if (!keep) continue;
        // The search returns only a sum for the line, and a modify's colour depends on the pixels
        // before it, so the line is decoded to find each pixel's own error.
        decodeHamLine(codes, t->width, palette.data(), count, layout, shown.data());
        for (int32_t x = 0; x < t->width; ++x)
            t->errors[at + size_t(x)] = colourError(t->metrics[at + size_t(x)],
                                                    t->pixels[at + size_t(x)], shown[size_t(x)]);
    }
    return total;
}

// Colours of the worst shown pixels, worst first, no two the same, at most `count`.
std::vector<Rgb> worstShown(const Training& t, size_t count, int32_t paletteBits) {
    std::vector<size_t> order(t.pixels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Many bad pixels can share a colour, so 64 are looked at for each colour wanted: 3 colours
    // search 192 pixels. Fewer than `count` may still come back.
    const size_t look = std::min(order.size(), count * 64);
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(look), order.end(),
                      [&](size_t a, size_t b) {
                          return t.errors[a] != t.errors[b] ? t.errors[a] > t.errors[b] : a < b;
                      });
    std::vector<Rgb> picked;
    for (size_t i = 0; i < look && picked.size() < count; ++i) {
        if (t.errors[order[i]] <= 0) break;
        // Snapped before the duplicate test, since different pixels can land on the same palette
        // colour.
        const Rgb c = snapColour(t.pixels[order[i]], paletteBits);
        if (std::find(picked.begin(), picked.end(), c) == picked.end()) picked.push_back(c);
    }
    return picked;
}

// Every base colour to the centroid of the pixels coded with it; unused ones to the worst
// shown pixels.
std::vector<Rgb> movedToUse(const Training& t, HamLayout layout, const std::vector<Rgb>& palette,
                            int32_t paletteBits) {
    std::vector<CentroidSums> sums(palette.size());
    for (size_t i = 0; i < t.pixels.size(); ++i) {
        const uint32_t code = t.codes[i];
        // Only pixels coded as a base colour pull on one. The whole code then serves as the index,
        // which needs the base control bits to be zero.
        if (code >> layout.dataBits != HAM_CODE_BASE) continue;
        sums[code].add(t.metrics[i], t.pixels[i], 1);
    }
    std::vector<Rgb> moved = palette;
    std::vector<size_t> unused;
    for (size_t k = 0; k < palette.size(); ++k)
        if (!centroidOf(sums[k], paletteBits, &moved[k])) unused.push_back(k);
    const std::vector<Rgb> worst = worstShown(t, unused.size(), paletteBits);
    // When there are fewer worst colours than unused entries, the remaining entries keep their old
    // colour.
    for (size_t i = 0; i < unused.size() && i < worst.size(); ++i) moved[unused[i]] = worst[i];
    return moved;
}

// Lloyd's iterations from `palette` with each pixel weighted by its error now (1 to 32 times).
std::vector<Rgb> movedToErrors(const Training& t, const std::vector<Rgb>& palette,
                               const HamPaletteSettings& settings) {
    int64_t sum = 0;
    for (int64_t e : t.errors) sum += e;
    // At least 1, so that a line set with almost no error does not divide by zero below.
    const int64_t mean = std::max<int64_t>(1, sum / int64_t(std::max<size_t>(1, t.errors.size())));
    // The weight grows with error over the mean: for a mean of 10, errors 0, 10, 25 and 100 weigh
    // 1, 5, 11 and 32, the last one capped.
    std::vector<uint32_t> weights(t.errors.size());
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = uint32_t(1 + std::min<int64_t>(31, 4 * t.errors[i] / mean));
    const std::vector<ColourSample> samples =
        histogramOf(t.pixels.data(), t.pixels.size(), settings.histogramDrop, weights.data());
    std::vector<Rgb> moved = palette;
    KMeansSettings k;
    k.iterations = settings.kmeansIterations;
    k.paletteBits = settings.paletteBits;
    refineKMeans(samples, &moved, k, nullptr);
    return moved;
}

}  // namespace

std::vector<Rgb> searchHamPalette(const Picture& picture, const std::vector<int32_t>& rows,
                                  HamLayout layout, const HamPaletteSettings& settings,
                                  const std::vector<Rgb>& start, ProgressTracker* tracker) {
    const size_t count = size_t(layout.baseCount());
    Training t;
    t.width = picture.width;
    t.lines = int32_t(rows.size());
    for (int32_t y : rows) {
        t.pixels.insert(t.pixels.end(), picture.row(y), picture.row(y) + picture.width);
        t.metrics.insert(t.metrics.end(), picture.metricRow(y),
                         picture.metricRow(y) + picture.width);
    }
    t.codes.assign(t.pixels.size(), 0);
    t.errors.assign(t.pixels.size(), 0);

    std::vector<Rgb> palette = start;
    // A start of any other size is ignored whole, not padded or cut.
    if (palette.size() != count) {
        const std::vector<ColourSample> samples =
            histogramOf(t.pixels.data(), t.pixels.size(), settings.histogramDrop);
        palette = medianCut(samples, int32_t(count), settings.paletteBits);
        if (palette.empty()) palette.push_back(Rgb{0, 0, 0});
        // Fewer distinct colours than base colours: the rest copies the first until moved.
        while (palette.size() < count) palette.push_back(palette.front());
        KMeansSettings k;
        k.iterations = settings.kmeansIterations;
        k.paletteBits = settings.paletteBits;
        refineKMeans(samples, &palette, k, nullptr);
    }

    HamLineSearch search(layout, settings.search);
    // Besides the error to beat, this fills the codes and errors that the first round's moves
    // read.
    int64_t best = encodeAll(&t, &search, layout, palette, true);
    for (int32_t round = 0; round < settings.rounds && best > 0; ++round) {
        // Stopping here is harmless to the result, because `palette` only ever holds an accepted
        // candidate.
        if (tracker != nullptr && !tracker->report(double(round) / settings.rounds)) break;
        bool better = false;
        // Takes a candidate only when its error is strictly lower, so the rounds cannot circle
        // between palettes of equal error. A refused one changes nothing.
        const auto tryPalette = [&](const std::vector<Rgb>& candidate) {
            if (candidate == palette) return;
            const int64_t error = encodeAll(&t, &search, layout, candidate, false);
            if (error >= best) return;
            best = error;
            palette = candidate;
            better = true;
        };
        tryPalette(movedToUse(t, layout, palette, settings.paletteBits));
        // The trial did not store its codes and errors, so they are refreshed here for the palette
        // now held before the weights are drawn from them.
        encodeAll(&t, &search, layout, palette, true);
        tryPalette(movedToErrors(t, palette, settings));
        if (settings.nudge) {
            // With 12 bits, 17 is one step of a four-bit component spread over eight bits, as from
            // 0x44 to 0x55.
            const int32_t step = settings.paletteBits == 12 ? 17 : 4;
            for (size_t k = 0; k < count; ++k)
                for (int32_t c = 0; c < 3; ++c)
                    for (int32_t sign : {1, -1}) {
                        // Copied afresh for every nudge, so each builds on those already accepted:
                        // if 68 has gone up to 85, the downward try starts from 85.
                        std::vector<Rgb> nudged = palette;
                        uint8_t* v = c == 0 ? &nudged[k].r : c == 1 ? &nudged[k].g : &nudged[k].b;
                        const int32_t to = *v + sign * step;
                        // A nudge out of range is skipped, not clamped.
                        if (to < 0 || to > 255) continue;
                        *v = uint8_t(to);
                        tryPalette(nudged);
                    }
        }
        // The next round's centroids need the codes of the palette as the nudges left it.
        encodeAll(&t, &search, layout, palette, true);
        // With nothing accepted, another round would only propose the same moves again.
        if (!better) break;
    }
    return palette;
}

}  // namespace ilbmcolour
