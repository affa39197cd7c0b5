// Independent programs to compare against (netpbm's ilbmtoppm and ppmtoilbm, ffmpeg), run as
// black boxes, and a reader of the PNM files they write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace peers {

using Bytes = std::vector<uint8_t>;

// Whether a program of that name is on the PATH (always false on Windows builds).
bool available(const std::string& program);
// Runs a shell command line; its standard output goes to `stdoutPath` when given.
// Returns the exit status (-1 when it could not be run).
int run(const std::string& commandLine, const std::string& stdoutPath = "");
// As run, with the program's standard error kept in *errors.
int runKeepingErrors(const std::string& commandLine, const std::string& stdoutPath,
                     std::string* errors);
// Quotes a path for the shell.
std::string quote(const std::string& path);

struct Pnm {
    int width = 0, height = 0, maxval = 0, channels = 0;  // channels: 1 (PGM/PBM) or 3 (PPM)
    // 8-bit samples, row by row (PBM expanded to 0 or 255; samples of two bytes brought to
    // 0..255, rounded to the nearest, and maxval then 255)
    Bytes samples;
};
bool parsePnm(const Bytes& file, Pnm* out);

// How samples of a PPM whose maxval is not 255 are brought to 0..255.
enum class Scaling {
    Nearest,    // (v x 255 + max / 2) / max, as netpbm's pamdepth 255 and ffmpeg do
    RoundDown,  // v x 255 / max, as ilbmtoppm's own grey ramp of hold-and-modify base colours
};
// Decodes an ILBM file with netpbm's ilbmtoppm into 8-bit RGB samples (scaled to 0..255 from
// the PPM's maxval). False when ilbmtoppm fails.
bool ilbmToRgb(const std::string& ilbmPath, Pnm* out, Scaling scaling = Scaling::Nearest);
// Decodes the first frame of a file with ffmpeg into RGB triples. False when ffmpeg fails, or
// gives no whole picture of width x height (checked when width > 0).
bool ffmpegToRgb(const std::string& path, int width, int height, Bytes* rgb);

}  // namespace peers

#define SKIP_WITHOUT_PEER(program)                                                         \
    do {                                                                                   \
        if (!peers::available(program))                                                    \
            GTEST_SKIP() << program << " is not installed (Debian package netpbm/ffmpeg)"; \
    } while (0)
