// The colour engine from the command line, for the quality benchmark: reads a binary PPM,
// converts it and writes the page as a reader shows it (a binary PPM), then prints one line of
// figures: mode, effort, PSNR, mean CIELAB difference and the seconds the conversion took.
//
//   ilbm-colour-driver MODE [--colours N] [--bits 12|24] [--dither none|fs|ordered]
//                      [--effort fast|default|best] IN.ppm OUT.ppm
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/tools/ppm_files.h"

namespace {

using namespace ilbmcolour;

// Returns the exit status instead of exiting, so main can end with it from any check: 2 for a bad
// command line, where a failed read, conversion or write gives 1.
int usage() {
    std::fprintf(stderr,
                 "usage: ilbm-colour-driver indexed|ehb|ham6|ham8|sham [--colours N] [--bits "
                 "12|24] [--dither none|fs|ordered] [--effort fast|default|best] IN.ppm "
                 "OUT.ppm\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name, a mode and two paths make four words, so argv[1] exists past this check.
    if (argc < 4) return usage();
    Options options;
    const std::string mode = argv[1];
    if (mode == "indexed") options.mode = Mode::indexed;
    else if (mode == "ehb") options.mode = Mode::ehb;
    else if (mode == "ham6") options.mode = Mode::ham6;
    else if (mode == "ham8") options.mode = Mode::ham8;
    else if (mode == "sham") options.mode = Mode::sham;
    else return usage();
    // Kept as text only for the line of figures; without the option it prints as default and
    // options.effort stays as Options sets it.
    std::string effort = "default";
    int arg = 2;
    // Options come in pairs of name and value, and the first word without a leading "--" ends
    // them.
    for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        const std::string name = argv[arg], value = argv[arg + 1];
        if (name == "--colours") {
            options.colours = std::atoi(value.c_str());
        } else if (name == "--bits") {
            options.paletteBits = std::atoi(value.c_str());
        } else if (name == "--dither") {
            if (value == "none") options.dither = Dither::none;
            else if (value == "fs") options.dither = Dither::floydSteinberg;
            else if (value == "ordered") options.dither = Dither::ordered;
            else return usage();
        } else if (name == "--effort") {
            effort = value;
            if (value == "fast") options.effort = Effort::fast;
            else if (value == "default") options.effort = Effort::standard;
            else if (value == "best") options.effort = Effort::best;
            else return usage();
        } else {
            return usage();
        }
    }
    // Exactly two paths must remain: for "ham6 --bits 12 a.ppm b.ppm" argc is 6, arg stops at 4,
    // and 4 + 2 matches.
    if (arg + 2 != argc) return usage();
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    if (!colourtools::readPpm(argv[arg], &width, &height, &rgb)) {
        std::fprintf(stderr, "ilbm-colour-driver: %s is not a binary PPM of 8-bit samples\n",
                     argv[arg]);
        return 1;
    }
    ImageView image;
    image.width = width;
    image.height = height;
    // Bytes from one row to the next; readPpm packs rows without padding, so a width of 320 gives
    // 960.
    image.stride = 3 * std::ptrdiff_t(width);
    // The view points into rgb, which must stay alive and keep its size until convert returns.
    image.pixels = rgb.data();
    // The clock runs around convert alone, leaving file reading, decoding and writing out of the
    // seconds.
    const auto start = std::chrono::steady_clock::now();
    const Conversion page = convert(image, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (page.status != Status::ok) {
        std::fprintf(stderr, "ilbm-colour-driver: %s\n", page.message.c_str());
        return 1;
    }
    std::vector<Rgb> shown;
    std::vector<uint8_t> bytes;
    const bool decoded = decodeConversion(page, &shown);
    for (const Rgb& p : shown) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    // A failed decode skips the write, so OUT.ppm is then not touched; both failures share one
    // message.
    if (!decoded || !colourtools::writePpm(argv[arg + 1], width, height, bytes)) {
        std::fprintf(stderr, "ilbm-colour-driver: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    // Printed last, so a line of figures means the page was written.
    std::printf("%s %s psnr %.2f deltaE %.3f seconds %.3f\n", mode.c_str(), effort.c_str(),
                page.psnr, page.meanDeltaE, seconds);
    return 0;
}
