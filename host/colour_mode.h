// The pages the colour engine makes (--mode and its companions): what the command line asks
// for, and the display mode and pixel aspect written with the page.
#pragma once
#include <cstdint>
#include <string>

#include "colour/colour_engine.h"
#include "host/command_line.h"

namespace host {

enum class Resolution { Lores, Hires, SuperHires };

struct ColourModeOptions {
    ilbmcolour::Options engine;
    Resolution resolution = Resolution::Lores;
    bool interlace = false;
    // --fit WxH: the picture scaled into this many pixels of the mode, keeping its shape as
    // the mode's pixels show it; 0 x 0 when the picture keeps its size.
    int32_t fitWidth = 0, fitHeight = 0;
    // --preview PATH: the page as a reader shows it, written as a binary PPM (page K > 1 of a
    // run as PATH-K).
    std::string preview;
    // Whether a search shows its progress on a terminal (not in a batch of parallel ones).
    bool progressLine = true;
    // Whether notes (transparency dropped) go to the error stream; a library's caller has none.
    bool notes = true;
    // Told of the search's progress besides the line; its false stops the search. None by
    // default.
    ilbmcolour::Progress progress;
    // Pages previewed so far in this run, for the preview's names.
    mutable uint32_t pagesPreviewed = 0;
};

// The words of --mode and its companions as given; null (or false) for those not given.
struct ColourModeWords {
    const std::string* mode = nullptr;
    const std::string* palette = nullptr;
    const std::string* dither = nullptr;
    const std::string* effort = nullptr;
    const std::string* fit = nullptr;
    const std::string* resolution = nullptr;
    bool interlace = false;
    const std::string* preview = nullptr;
};

// The options `words` ask for (the mode's word given): defaults for what is not given, and
// false, with a sentence naming the options as --mode, --palette and so on, for values out of
// their lists and combinations that make no page. The tool's command line and the library's
// options both come here.
bool colourModeFromWords(const ColourModeWords& words, ColourModeOptions* options,
                         std::string* error);

// Reads --mode and its companions (--palette, --dither, --effort, --fit, --resolution,
// --interlace, --preview) from `line`. *present tells whether --mode was given; the
// companions without it are an error. False, with the sentence for a usage error in *error,
// for values out of their lists and combinations that make no page.
bool parseColourMode(const CommandLine& line, bool* present, ColourModeOptions* options,
                     std::string* error);

// The CAMG value: HAM 0x800, extra half-brite 0x80, hires 0x8000, super-hires 0x20,
// interlace 0x4.
uint32_t displayModeOf(const ColourModeOptions& options);

// A pixel's width to its height as the mode shows it, in the display's own units (a lores
// pixel 44 wide and 52 high on the default monitor; hires halves the width, super-hires
// quarters it, interlace halves the height).
void pixelAspectOf(const ColourModeOptions& options, int32_t* xAspect, int32_t* yAspect);

// "HAM6", "HAM8", "SHAM", "EHB" or "32 colours".
std::string modeName(const ColourModeOptions& options);

// The size a `width` x `height` picture of square pixels takes when fitted into the options'
// --fit size in the mode's pixels, its shape kept; at least 1 x 1.
void fittedSize(const ColourModeOptions& options, int32_t width, int32_t height,
                int32_t* fitted_width, int32_t* fitted_height);

}  // namespace host
