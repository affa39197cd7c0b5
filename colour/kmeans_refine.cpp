// Lloyd's iterations with each sample's own error form.
#include "colour/kmeans_refine.h"

#include "colour/nearest_colour.h"
#include "colour/palette_grid.h"
#include "colour/progress_tracker.h"

namespace ilbmcolour {

// Assigns weighted samples to their nearest shown colour and moves each colour to the centroid of
// its samples, in turn. The halves follow all the colours in the shown palette, and refineKMeans
// relies on that order to lead a sample back to the colour it pulls.
std::vector<Rgb> shownPalette(const std::vector<Rgb>& colours, bool halfBrite) {
    std::vector<Rgb> shown = colours;
    if (halfBrite)
        for (const Rgb& c : colours) shown.push_back(halfOf(c));
    return shown;
}

int64_t refineKMeans(const std::vector<ColourSample>& samples, std::vector<Rgb>* palette,
                     const KMeansSettings& settings, ProgressTracker* tracker) {
    const int32_t count = int32_t(palette->size());
    // No sample has an owner yet, so the first pass always counts as movement.
    std::vector<int32_t> owner(samples.size(), -1);
    int64_t total = 0;
    // One pass more than the iterations: the last only assigns, so the total returned belongs to
    // the final palette.
    for (int32_t round = 0; round <= settings.iterations; ++round) {
        const std::vector<Rgb> shown = shownPalette(*palette, settings.halfBrite);
        std::vector<CentroidSums> sums(palette->size());
        bool moved = false;
        total = 0;
        int64_t worst = -1;
        size_t worstAt = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const ColourSample& s = samples[i];
            int64_t error = 0;
            const int32_t at = nearestColour(s.metric, s.colour.r, s.colour.g, s.colour.b,
                                             shown.data(), int32_t(shown.size()), &error);
            total += error * s.weight;
            if (error * s.weight > worst) {
                worst = error * s.weight;
                worstAt = i;
            }
            if (at != owner[i]) moved = true;
            owner[i] = at;
            // With 32 colours, index 35 is the half of colour 3.
            if (at < count) sums[size_t(at)].add(s.metric, s.colour, s.weight);
            else sums[size_t(at - count)].addHalf(s.metric, s.colour, s.weight);
        }
        if (round == settings.iterations || !moved) break;
        if (tracker != nullptr && !tracker->report(double(round + 1) / settings.iterations)) break;
        for (int32_t k = 0; k < count; ++k) {
            if (centroidOf(sums[size_t(k)], settings.paletteBits, &(*palette)[size_t(k)])) continue;
            // An unused colour takes the sample shown worst (one only per round: the next
            // round's assignment tells where the next is needed).
            if (worst > 0) {
                (*palette)[size_t(k)] = snapColour(samples[worstAt].colour, settings.paletteBits);
                // Further unused colours stay as they are this round, so two never take the same
                // sample.
                worst = 0;
            }
        }
    }
    return total;
}

}  // namespace ilbmcolour
