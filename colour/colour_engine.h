// The colour engine: turns 24-bit RGB pictures into what an Amiga display shows, an indexed page
// of 2 to 256 colours, an extra-half-brite page, a hold-and-modify page (HAM6, HAM8) or a HAM6
// page whose 16 base colours change on every line (SHAM). It reads memory and writes memory
// only: no files, no terminal, no global state, no threads, and no exception leaves it.
//
// The same picture and options give the same bytes on every build: every choice between
// colours is taken on integers, and the few floating-point sums behind them run in a fixed order
// with basic operations only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ilbmcolour {

enum class Mode {
    indexed,  // 2 to 256 colours, one plane value per pixel an index of the palette
    ehb,      // extra half-brite: 32 colours and their halves, values 0 to 63
    ham6,     // hold-and-modify with 16 base colours and 4-bit modifies, 6 planes
    ham8,     // hold-and-modify with 64 base colours and 6-bit modifies, 8 planes
    sham,     // HAM6 whose 16 base colours are chosen anew for every line
};

enum class Dither {
    none,
    floydSteinberg,  // error diffusion, left to right on every line
    ordered,         // an 8x8 Bayer matrix
};

// Time against quality: for a 320x256 picture on one core, `fast` takes about a hundredth of a
// second, `standard` (the tool's `default`) a few tenths (SHAM about a second); `best` may take
// many times longer.
enum class Effort { fast, standard, best };

// A colour as the page shows it, 8 bits a component.
struct Rgb {
    uint8_t r, g, b;
};
inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline bool operator!=(Rgb a, Rgb b) { return !(a == b); }

// Pixels of 3 bytes, red, green, blue; rows `stride` bytes apart (at least 3 * width).
struct ImageView {
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;
    const uint8_t* pixels = nullptr;
};

struct Options {
    Mode mode = Mode::indexed;
    int32_t colours = 256;         // indexed only: 2 to 256
    int32_t paletteBits = 0;       // 12 or 24; 0 takes 12, or 24 for HAM8 (SHAM takes 12 only)
    Dither dither = Dither::none;  // indexed and EHB only
    Effort effort = Effort::standard;
    // SHAM only: the page is interlaced, where a reader takes each line table for two lines,
    // so the engine chooses one table for each pair of lines.
    bool interlaced = false;
};

// Called now and then with the share of the work done (0 to 1, never going back); returning
// false asks the engine to stop, and it returns Status::cancelled soon after.
struct Progress {
    bool (*report)(void* context, double fraction) = nullptr;
    void* context = nullptr;
};

enum class Status {
    ok,
    badImage,        // no pixels, a size below 1 or too large, or a stride too short
    badColourCount,  // an indexed page of fewer than 2 or more than 256 colours
    badPaletteBits,  // palette bits other than 12 or 24, or 24 for SHAM
    badOption,       // a mode, dither or effort outside its list, or dither on a HAM mode
    cancelled,       // the progress callback asked to stop
    outOfMemory,
};

struct Conversion {
    Status status = Status::ok;
    Mode mode = Mode::indexed;
    std::string message;  // a sentence saying what was wrong; empty on success
    int32_t width = 0, height = 0;
    int32_t planes = 0;  // bits of a plane value: 1 to 8 (indexed), 6 (EHB, HAM6, SHAM), 8 (HAM8)
    // One plane value per pixel, rows of `width` values from the top: a palette index, or a
    // hold-and-modify code (control in the two highest of `planes` bits).
    std::vector<uint8_t> values;
    // Indexed: the colours, as many as asked for. EHB: 64, the 32 chosen then their halves (each
    // component shifted right by one, as a reader makes them; a file stores the first 32).
    // HAM6, HAM8: the 16 or 64 base colours. SHAM: line 0's base colours.
    std::vector<Rgb> palette;
    // SHAM only: 16 base colours for each line, `height` tables, line 0's first; on an
    // interlaced page one table for each pair of lines, (height + 1) / 2 tables.
    std::vector<Rgb> linePalettes;
    int32_t linesPerTable = 1;  // SHAM: 2 on an interlaced page
    // The picture as a reader shows the values, against the input.
    double psnr = 0;        // dB over the three components; 99 when exact
    double meanDeltaE = 0;  // mean CIELAB difference (1976) over the pixels
};

// The page for `image` under `options`. Never throws; on a refusal `values` stays empty.
Conversion convert(const ImageView& image, const Options& options,
                   const Progress& progress = Progress()) noexcept;

// What a status means, in a few words ("the colour count is out of range").
const char* statusName(Status status) noexcept;

// The 24-bit pixels a reader shows for `conversion`'s values, rows of `width` pixels: the
// reader's decode written out again (a hold-and-modify row starts from black), so that callers
// need not build a file. False, with `pixels` empty, when memory runs out or `conversion` holds
// no page.
bool decodeConversion(const Conversion& conversion, std::vector<Rgb>* pixels) noexcept;

}  // namespace ilbmcolour
