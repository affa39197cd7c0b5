// The engine's entry: the checks of the arguments, the stages of each mode in order, and the
// figures of the result.
#include "colour/colour_engine.h"

#include <algorithm>
#include <new>

#include "colour/colour_histogram.h"
#include "colour/effort_levels.h"
#include "colour/ham_codes.h"
#include "colour/ham_line_search.h"
#include "colour/ham_palette_search.h"
#include "colour/kmeans_refine.h"
#include "colour/median_cut.h"
#include "colour/perceptual_metric.h"
#include "colour/picture.h"
#include "colour/progress_tracker.h"
#include "colour/remap_dither.h"
#include "colour/sham_lines.h"

namespace ilbmcolour {

namespace {

// Turns a picture into one page: the arguments are checked, the stage function of the mode fills
// the page, and the result is decoded again to measure it against the input. The stage functions
// share one Conversion, into which they put planes, palettes and values, and one ProgressTracker,
// whose ranges follow each other from 0 to 1. A false from them counts as cancellation, and the
// half-filled page is then dropped for a refusal. The decoder also takes pages straight from
// callers, so it checks sizes itself.
constexpr int32_t MAX_SIDE = 32767;
// Both limits apply: 8192 by 8192 is exactly 2^26 pixels and passes, while 32767 by 32767 is
// refused though each side is allowed. The histogram packs a pixel's index into 32 bits, so the
// count must stay far below 2^32.
constexpr int64_t MAX_PIXELS = int64_t(1) << 26;

Conversion refusal(Status status, const char* message) {
    Conversion c;
    c.status = status;
    c.message = message;
    return c;
}

bool isHam(Mode mode) { return mode == Mode::ham6 || mode == Mode::ham8 || mode == Mode::sham; }

// A refusal for arguments the engine cannot take, or Status::ok.
Conversion checked(const ImageView& image, const Options& options) {
    if (image.pixels == nullptr) return refusal(Status::badImage, "The image has no pixels.");
    if (image.width < 1 || image.height < 1)
        return refusal(Status::badImage, "The image must be at least 1 pixel wide and high.");
    if (image.width > MAX_SIDE || image.height > MAX_SIDE ||
        int64_t(image.width) * image.height > MAX_PIXELS)
        return refusal(Status::badImage, "The image is larger than the engine takes.");
    // A negative stride is refused here too, as 3 * width is at least 3 by now.
    if (image.stride < 3 * std::ptrdiff_t(image.width))
        return refusal(Status::badImage, "The image's rows are closer than 3 bytes a pixel.");
    // A cast can put a value outside the list into an enum. Such a mode must stop here: the switch
    // in convert has no default, so it would leave `done` false and report a cancellation.
    switch (options.mode) {
        case Mode::indexed:
        case Mode::ehb:
        case Mode::ham6:
        case Mode::ham8:
        case Mode::sham:
            break;
        default:
            return refusal(Status::badOption, "The mode is not one the engine knows.");
    }
    switch (options.effort) {
        case Effort::fast:
        case Effort::standard:
        case Effort::best:
            break;
        default:
            return refusal(Status::badOption, "The effort is not one the engine knows.");
    }
    switch (options.dither) {
        case Dither::none:
        case Dither::floydSteinberg:
        case Dither::ordered:
            break;
        default:
            return refusal(Status::badOption, "The dither is not one the engine knows.");
    }
    if (isHam(options.mode) && options.dither != Dither::none)
        return refusal(Status::badOption,
                       "Dithering is for indexed and extra-half-brite pages, not hold-and-modify.");
    // The other modes ignore `colours`. The upper limit of 256 lets every palette index fit the
    // one byte of a value.
    if (options.mode == Mode::indexed && (options.colours < 2 || options.colours > 256))
        return refusal(Status::badColourCount, "An indexed page takes 2 to 256 colours.");
    // 0 passes, as convert replaces it with the default of the mode.
    if (options.paletteBits != 0 && options.paletteBits != 12 && options.paletteBits != 24)
        return refusal(Status::badPaletteBits, "Palette bits must be 12 or 24.");
    if (options.mode == Mode::sham && options.paletteBits == 24)
        return refusal(Status::badPaletteBits,
                       "SHAM line colours hold 4 bits a component: palette bits must be 12.");
    // The default status is ok, and convert goes on to fill this same object.
    return Conversion();
}

// The smallest plane count, at least 1, whose 2^planes reaches `colours`: 2 gives 1, 5 gives 3 (4
// is too few, 8 is enough) and 256 gives 8.
int32_t planesFor(int32_t colours) {
    int32_t planes = 1;
    while ((1 << planes) < colours) ++planes;
    return planes;
}

// Indexed and EHB pages: median cut, Lloyd's iterations, remap.
bool quantisedPage(const Picture& picture, const Options& options, int32_t paletteBits,
                   Conversion* out, ProgressTracker* tracker) {
    const bool halfBrite = options.mode == Mode::ehb;
    const int32_t chosen = halfBrite ? 32 : options.colours;
    const IndexedEffort effort = indexedEffort(options.effort);
    tracker->stage(0.05, 0.1);
    const std::vector<ColourSample> samples =
        histogramOf(picture.pixels.data(), picture.pixels.size(), effort.histogramDrop);
    std::vector<Rgb> palette = medianCut(samples, chosen, paletteBits);
    // The padding that follows copies front(), so the palette must not be empty. Padding brings a
    // short palette up to `chosen`, so that the page has as many colours as asked for.
    if (palette.empty()) palette.push_back(Rgb{0, 0, 0});
    while (int32_t(palette.size()) < chosen) palette.push_back(palette.front());
    tracker->stage(0.1, 0.8);
    KMeansSettings k;
    k.iterations = effort.iterations;
    k.paletteBits = paletteBits;
    k.halfBrite = halfBrite;
    refineKMeans(samples, &palette, k, tracker);
    // The refinement hands back no result here, so the tracker has to be asked whether it was
    // stopped.
    if (tracker->stopped()) return false;
    // The remap must choose from the palette as shown, not from the 32 chosen colours, or an
    // extra-half-brite page could not use its halves, values 32 to 63.
    out->palette = shownPalette(palette, halfBrite);
    out->planes = halfBrite ? 6 : planesFor(chosen);
    tracker->stage(0.8, 0.95);
    return remapPicture(picture, out->palette, options.dither, &out->values, tracker);
}

// HAM6 and HAM8 pages: the base colour search on training lines, then every line's codes.
bool hamPage(const Picture& picture, const Options& options, int32_t paletteBits, Conversion* out,
             ProgressTracker* tracker) {
    const HamLayout layout{options.mode == Mode::ham8 ? 6 : 4};
    const HamEffort effort = hamEffort(options.effort, layout, paletteBits);
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < picture.height; y += effort.trainingStep) rows.push_back(y);
    tracker->stage(0.05, 0.7);
    out->palette = searchHamPalette(picture, rows, layout, effort.palette, {}, tracker);
    if (tracker->stopped()) return false;
    out->planes = layout.planes();
    tracker->stage(0.7, 0.95);
    HamLineSearch search(layout, effort.final);
    // The search writes each row's codes through a raw pointer, so the whole page must have its
    // size before the loop.
    out->values.assign(picture.pixels.size(), 0);
    for (int32_t y = 0; y < picture.height; ++y) {
        search.encode(picture.row(y), picture.metricRow(y), picture.width, out->palette.data(),
                      int32_t(out->palette.size()),
                      out->values.data() + size_t(y) * size_t(picture.width));
        if (!tracker->report(double(y + 1) / picture.height)) return false;
    }
    return true;
}

bool shamPage(const Picture& picture, const Options& options, Conversion* out,
              ProgressTracker* tracker) {
    // Palette bits are not passed in: shamEffort fixes them at 12, the only depth the checks let
    // through for this mode.
    const HamEffort effort = shamEffort(options.effort);
    ShamSettings settings;
    settings.search = effort.palette;
    settings.final = effort.final;
    settings.freshStart = options.effort != Effort::fast;
    settings.entryPasses = options.effort == Effort::fast   ? 0
                           : options.effort == Effort::best ? 2
                                                            : 1;
    settings.judgedPasses = options.effort == Effort::best ? 1 : 0;
    settings.linesPerTable = options.interlaced ? 2 : 1;
    tracker->stage(0.05, 0.95);
    if (!shamPicture(picture, settings, &out->linePalettes, &out->values, tracker)) return false;
    out->planes = 6;
    out->linesPerTable = settings.linesPerTable;
    out->palette.assign(out->linePalettes.begin(), out->linePalettes.begin() + 16);
    return true;
}

void measure(const Picture& picture, Conversion* out) {
    std::vector<Rgb> shown;
    // The figures judge what a reader would show, so they come from the decoded values. If
    // decoding fails they keep their initial zeros.
    if (!decodeConversion(*out, &shown)) return;
    uint64_t squares = 0;
    double deltaE = 0;
    const LabFigures lab;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Rgb a = picture.pixels[i], b = shown[i];
        const int32_t d[3] = {a.r - b.r, a.g - b.g, a.b - b.b};
        // A difference may be negative but its square is at most 65025, so even 3 * 2^26 of them
        // stay far inside 64 bits.
        for (int32_t v : d) squares += uint64_t(v * v);
        deltaE += lab.deltaE76(a, b);
    }
    const double mse = double(squares) / (3.0 * double(shown.size()));
    out->meanDeltaE = deltaE / double(shown.size());
    // The sum is a whole number, so 0 means an exact match; it must leave here because the ratio
    // below divides by mse.
    if (mse <= 0) {
        out->psnr = 99;
        return;
    }
    // 10 log10(255^2 / mse) through the natural logarithm by halving: enough for a figure.
    double ratio = 255.0 * 255.0 / mse, log2 = 0;
    // Each halving adds 1 to the logarithm: a ratio of 8 becomes 1 with log2 at 3, which gives
    // about 9.03 dB.
    while (ratio >= 2) {
        ratio /= 2;
        log2 += 1;
    }
    while (ratio < 1) {
        ratio *= 2;
        log2 -= 1;
    }
    // log2 of ratio in [1, 2) by squaring.
    double fraction = 0.5;
    // Squaring doubles the logarithm, so reaching 2 means that the next binary digit is 1. From
    // 1.5, the square 2.25 adds 0.5 and leaves 1.125; its square, about 1.27, adds nothing for
    // 0.25. Forty rounds give forty digits.
    for (int32_t i = 0; i < 40; ++i, fraction /= 2) {
        ratio *= ratio;
        if (ratio >= 2) {
            ratio /= 2;
            log2 += fraction;
        }
    }
    // The factor is log10(2), which turns the base-2 logarithm into a decimal one.
    out->psnr = 10 * log2 * 0.30102999566398120;
}

}  // namespace

// Each text is a literal, so the pointer stays valid and needs no freeing. A value outside the
// enum reaches the last return, so the result is never null.
const char* statusName(Status status) noexcept {
    switch (status) {
        case Status::ok:
            return "converted";
        case Status::badImage:
            return "the image is unusable";
        case Status::badColourCount:
            return "the colour count is out of range";
        case Status::badPaletteBits:
            return "the palette bits are not 12 or 24";
        case Status::badOption:
            return "an option is out of range";
        case Status::cancelled:
            return "cancelled";
        case Status::outOfMemory:
            return "out of memory";
    }
    return "unknown status";
}

Conversion convert(const ImageView& image, const Options& options,
                   const Progress& progress) noexcept {
    Conversion out = checked(image, options);
    if (out.status != Status::ok) return out;
    try {
        ProgressTracker tracker(progress);
        tracker.stage(0, 0.05);
        const Picture picture = pictureOf(image);
        // The stages leave these three fields alone, yet decodeConversion needs them when the page
        // is measured.
        out.mode = options.mode;
        out.width = image.width;
        out.height = image.height;
        const int32_t paletteBits = options.paletteBits != 0     ? options.paletteBits
                                    : options.mode == Mode::ham8 ? 24
                                                                 : 12;
        bool done = false;
        switch (options.mode) {
            case Mode::indexed:
            case Mode::ehb:
                done = quantisedPage(picture, options, paletteBits, &out, &tracker);
                break;
            case Mode::ham6:
            case Mode::ham8:
                done = hamPage(picture, options, paletteBits, &out, &tracker);
                break;
            case Mode::sham:
                done = shamPage(picture, options, &out, &tracker);
                break;
        }
        // A fresh Conversion is returned, so no partly written values reach the caller.
        if (!done) return refusal(Status::cancelled, "The conversion was cancelled.");
        tracker.stage(0.95, 1);
        measure(picture, &out);
        // The answer is ignored: the page is complete, and a request to stop now comes too late.
        tracker.report(1);
        return out;
    } catch (...) {  // allocation is all that throws in the stages
        return refusal(Status::outOfMemory, "There was not enough memory for the conversion.");
    }
}

bool decodeConversion(const Conversion& c, std::vector<Rgb>* pixels) noexcept {
    try {
        pixels->clear();
        const size_t count = size_t(c.width) * size_t(c.height);
        // The loops below read `count` values without further checks, so the sizes must agree
        // exactly. The pixels are already cleared, which leaves them empty on this return.
        if (c.status != Status::ok || c.values.size() != count || count == 0) return false;
        pixels->resize(count);
        const bool ham = isHam(c.mode);
        if (!ham) {
            for (size_t i = 0; i < count; ++i) {
                // An index past the palette shows black, as applyHamCode does for a missing base
                // colour.
                const uint8_t v = c.values[i];
                (*pixels)[i] = v < c.palette.size() ? c.palette[v] : Rgb{0, 0, 0};
            }
            return true;
        }
        const HamLayout layout{c.mode == Mode::ham8 ? 6 : 4};
        for (int32_t y = 0; y < c.height; ++y) {
            const Rgb* base = c.palette.data();
            int32_t baseCount = int32_t(c.palette.size());
            const size_t table = size_t(y / std::max(c.linesPerTable, 1));
            // The table is used only if all its 16 entries are there; otherwise the line falls
            // back to `palette`.
            if (c.mode == Mode::sham && c.linePalettes.size() >= size_t(16) * (table + 1)) {
                base = c.linePalettes.data() + size_t(16) * table;
                baseCount = 16;
            }
            const size_t at = size_t(y) * size_t(c.width);
            decodeHamLine(c.values.data() + at, c.width, base, baseCount, layout,
                          pixels->data() + at);
        }
        return true;
    } catch (...) {
        // Drops pixels decoded before the failure, so that false always comes with an empty
        // result.
        pixels->clear();
        return false;
    }
}

}  // namespace ilbmcolour
