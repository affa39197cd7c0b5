/*
 * Turns the words given for --mode and its companions into settings for the colour engine, and
 * works out what a saved page must say about its display. Control runs from parseColourMode, which
 * collects the words from the command line, into colourModeFromWords, which checks them. The mode
 * is settled first, because the palette depth and the checks on palette and dither depend on it.
 * The remaining functions read the finished options and derive the display mode bits, the pixel
 * aspect, a name for messages and the size of a fitted picture.
 */
#include "host/colour_mode.h"

#include <cstring>

namespace host {

namespace {

constexpr uint32_t CAMG_HIRES = 0x8000;
constexpr uint32_t CAMG_SUPER_HIRES = 0x20;
constexpr uint32_t CAMG_INTERLACE = 0x4;
constexpr uint32_t CAMG_HAM = 0x800;
constexpr uint32_t CAMG_EXTRA_HALFBRITE = 0x80;

// A lores pixel of the default (60 Hz) monitor in the display's units; the other modes divide
// these.
constexpr int32_t LORES_PIXEL_WIDTH = 44, LORES_PIXEL_HEIGHT = 52;

// The largest --fit side: the most the colour engine takes in either direction.
constexpr int32_t FIT_LIMIT = 32767;

// Names the same options as COMPANION_OPTIONS below; a new companion has to be added to both, and
// to the words parseColourMode collects.
const char* const COMPANIONS =
    "--palette, --dither, --effort, --fit, --resolution, --interlace "
    "and --preview go with --mode";

bool parseMode(const std::string& text, ilbmcolour::Options* engine) {
    using ilbmcolour::Mode;
    if (text == "ham6") {
        engine->mode = Mode::ham6;
    } else if (text == "ham8") {
        engine->mode = Mode::ham8;
    } else if (text == "sham") {
        engine->mode = Mode::sham;
    } else if (text == "ehb") {
        engine->mode = Mode::ehb;
    } else {
        // Both spellings lead to the same mode. "colours=32" leaves "32" after the prefix and
        // gives an indexed page of 32 colours.
        const char* prefixes[] = {"colours=", "colors="};
        for (const char* prefix : prefixes) {
            const size_t length = std::strlen(prefix);
            // A text shorter than the prefix simply compares unequal here, so it needs no length
            // check of its own.
            if (text.compare(0, length, prefix) != 0) continue;
            int64_t count = 0;
            // The engine's mode and count are set after the number has passed, so a refused count
            // leaves both as they were.
            if (!parseNumber(text.substr(length), 2, 256, &count)) return false;
            engine->mode = Mode::indexed;
            engine->colours = int32_t(count);
            return true;
        }
        return false;
    }
    return true;
}

// "320x256": two numbers from 1 to FIT_LIMIT.
bool parseFit(const std::string& text, int32_t* width, int32_t* height) {
    // Splits at the first x of either case: "320x256" gives "320" and "256". Both numbers go into
    // locals first, so the caller's width and height stay untouched when either is refused.
    const size_t cross = text.find_first_of("xX");
    if (cross == std::string::npos) return false;
    int64_t w = 0, h = 0;
    if (!parseNumber(text.substr(0, cross), 1, FIT_LIMIT, &w) ||
        !parseNumber(text.substr(cross + 1), 1, FIT_LIMIT, &h))
        return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// The companions of --mode, which make no sense without it.
const char* const COMPANION_OPTIONS[] = {"--palette",    "--dither",    "--effort", "--fit",
                                         "--resolution", "--interlace", "--preview"};

}  // namespace

// Success does not mean that a mode was asked for: without --mode or a companion this returns true
// with *present false and `options` untouched, so callers must look at *present.
bool parseColourMode(const CommandLine& line, bool* present, ColourModeOptions* options,
                     std::string* error) {
    ColourModeWords words;
    words.mode = line.value("--mode");
    *present = words.mode != nullptr;
    if (!*present) {
        for (const char* companion : COMPANION_OPTIONS)
            if (line.has(companion)) {
                *error = COMPANIONS;
                return false;
            }
        return true;
    }
    words.palette = line.value("--palette");
    words.dither = line.value("--dither");
    words.effort = line.value("--effort");
    words.fit = line.value("--fit");
    words.resolution = line.value("--resolution");
    words.interlace = line.has("--interlace");
    words.preview = line.value("--preview");
    return colourModeFromWords(words, options, error);
}

// Writes into `options` as it goes, so after a false return some fields may already hold new
// values. Most settings without a word keep what the caller's struct held, which is why a freshly
// made one gives the defaults; the palette depth and the interlace flags are set on each
// successful call.
bool colourModeFromWords(const ColourModeWords& words, ColourModeOptions* options,
                         std::string* error) {
    using ilbmcolour::Dither;
    using ilbmcolour::Effort;
    using ilbmcolour::Mode;
    ilbmcolour::Options& engine = options->engine;
    if (words.mode == nullptr || !parseMode(*words.mode, &engine)) {
        *error = "--mode takes ham6, ham8, sham, ehb or colours=N with N from 2 to 256";
        return false;
    }
    // SHAM counts as hold-and-modify here, which matters for the dither check further down.
    const bool ham =
        engine.mode == Mode::ham6 || engine.mode == Mode::ham8 || engine.mode == Mode::sham;
    // 12 bits for what the original chip set shows, 24 for HAM8 and more than 32 colours.
    engine.paletteBits =
        engine.mode == Mode::ham8 || (engine.mode == Mode::indexed && engine.colours > 32) ? 24
                                                                                           : 12;
    // An explicit depth replaces the one derived above. colours=32 starts at 12 bits and
    // colours=33 at 24, yet colours=33 with --palette 12 ends at 12.
    if (const std::string* text = words.palette) {
        if (*text != "12" && *text != "24") {
            *error = "--palette takes 12 or 24 (bits a colour)";
            return false;
        }
        engine.paletteBits = *text == "12" ? 12 : 24;
        if (engine.mode == Mode::sham && engine.paletteBits == 24) {
            *error = "--mode sham takes --palette 12 only: its line tables hold 12-bit colours";
            return false;
        }
    }
    if (const std::string* text = words.dither) {
        if (*text == "none") {
            engine.dither = Dither::none;
        } else if (*text == "fs") {
            engine.dither = Dither::floydSteinberg;
        } else if (*text == "ordered") {
            engine.dither = Dither::ordered;
        } else {
            *error = "--dither takes none, fs or ordered";
            return false;
        }
        // An explicit "none" is accepted with the hold-and-modify modes, since it asks for nothing
        // they lack.
        if (ham && engine.dither != Dither::none) {
            *error =
                "--dither goes with --mode ehb and colours=N: a hold-and-modify page is "
                "not dithered";
            return false;
        }
    }
    if (const std::string* text = words.effort) {
        if (*text == "fast") {
            engine.effort = Effort::fast;
        } else if (*text == "default") {
            engine.effort = Effort::standard;
        } else if (*text == "best") {
            engine.effort = Effort::best;
        } else {
            *error = "--effort takes fast, default or best";
            return false;
        }
    }
    if (const std::string* text = words.fit) {
        if (!parseFit(*text, &options->fitWidth, &options->fitHeight)) {
            *error = "--fit takes WIDTHxHEIGHT, each from 1 to " + std::to_string(FIT_LIMIT) +
                     " (320x256, say)";
            return false;
        }
    }
    if (const std::string* text = words.resolution) {
        if (*text == "lores") {
            options->resolution = Resolution::Lores;
        } else if (*text == "hires") {
            options->resolution = Resolution::Hires;
        } else if (*text == "superhires") {
            options->resolution = Resolution::SuperHires;
        } else {
            *error = "--resolution takes lores, hires or superhires";
            return false;
        }
    }
    // The flag is kept twice: this copy drives the display mode and pixel aspect, the engine's
    // copy the conversion. They must agree, or the page would be described differently from how it
    // was made.
    options->interlace = words.interlace;
    // A reader takes each SHAM table of an interlaced page for two lines.
    engine.interlaced = words.interlace;
    // An empty path has to be refused because an empty `preview` in the options means that no
    // preview is wanted.
    if (const std::string* text = words.preview) {
        if (text->empty() || *text == "-") {
            *error = "--preview takes the name of a PPM file to write";
            return false;
        }
        options->preview = *text;
    }
    return true;
}

// SHAM shares the HAM bit, as its line palettes travel in a chunk of their own, and an indexed
// page adds no mode bit. Interlaced hires HAM6 gives 0x800 | 0x8000 | 0x4 = 0x8804.
uint32_t displayModeOf(const ColourModeOptions& options) {
    using ilbmcolour::Mode;
    uint32_t mode = 0;
    switch (options.engine.mode) {
        case Mode::ham6:
        case Mode::ham8:
        case Mode::sham:
            mode |= CAMG_HAM;
            break;
        case Mode::ehb:
            mode |= CAMG_EXTRA_HALFBRITE;
            break;
        case Mode::indexed:
            break;
    }
    if (options.resolution == Resolution::Hires) mode |= CAMG_HIRES;
    if (options.resolution == Resolution::SuperHires) mode |= CAMG_SUPER_HIRES;
    if (options.interlace) mode |= CAMG_INTERLACE;
    return mode;
}

// The divisions are exact: super-hires gives a width of 44 / 4 = 11 and interlace a height of 52 /
// 2 = 26.
void pixelAspectOf(const ColourModeOptions& options, int32_t* xAspect, int32_t* yAspect) {
    *xAspect = options.resolution == Resolution::Lores   ? LORES_PIXEL_WIDTH
               : options.resolution == Resolution::Hires ? LORES_PIXEL_WIDTH / 2
                                                         : LORES_PIXEL_WIDTH / 4;
    *yAspect = options.interlace ? LORES_PIXEL_HEIGHT / 2 : LORES_PIXEL_HEIGHT;
}

std::string modeName(const ColourModeOptions& options) {
    using ilbmcolour::Mode;
    switch (options.engine.mode) {
        case Mode::ham6:
            return "HAM6";
        case Mode::ham8:
            return "HAM8";
        case Mode::sham:
            return "SHAM";
        case Mode::ehb:
            return "EHB";
        case Mode::indexed:
            break;
    }
    return std::to_string(options.engine.colours) + " colours";
}

// Needs a picture at least one pixel each way, since both sides serve as divisors, and a --fit
// size that has been set.
void fittedSize(const ColourModeOptions& options, int32_t width, int32_t height,
                int32_t* fittedWidth, int32_t* fittedHeight) {
    int32_t px = 0, py = 0;
    pixelAspectOf(options, &px, &py);
    // Shown, w pixels are w * px wide and h pixels h * py high: w * px / (h * py) is to be
    // width / height. The fit's width first; its height when the height would overflow.
    const int64_t W = options.fitWidth, H = options.fitHeight;
    int64_t w = W;
    // Adding half the divisor rounds to the nearest row. For 640 x 480 into 320 x 256 lores, 320 *
    // 44 * 480 / (640 * 52) is about 203.1, so the page is 320 x 203. The 64-bit operands keep the
    // products from overflowing.
    int64_t h = (2 * W * px * height + int64_t(width) * py) / (2 * int64_t(width) * py);
    // A 100 x 100 picture in the same fit would need 271 rows, so the height becomes 256 and the
    // width 256 * 52 / 44, rounded to 303. A side that rounds to 0, as with a very flat picture,
    // is raised to 1 below.
    if (h > H) {
        h = H;
        w = (2 * H * py * width + int64_t(height) * px) / (2 * int64_t(height) * px);
        if (w > W) w = W;
    }
    *fittedWidth = int32_t(w < 1 ? 1 : w);
    *fittedHeight = int32_t(h < 1 ? 1 : h);
}

}  // namespace host
