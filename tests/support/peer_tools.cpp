#include "tests/support/peer_tools.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/test_files.h"

namespace peers {

bool available(const std::string& program) {
#if defined(_WIN32)
    (void)program;
    return false;
#else
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

std::string quote(const std::string& path) {
    std::string out = "'";
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

int runWithStderrTo(const std::string& commandLine, const std::string& stdoutPath,
                    const std::string& stderrPath) {
    std::string line = commandLine;
    if (!stdoutPath.empty()) line += " > " + quote(stdoutPath);
    line += " 2>" + (stderrPath.empty() ? std::string("/dev/null") : quote(stderrPath));
    const int status = std::system(line.c_str());
    if (status == -1) return -1;
#if defined(_WIN32)
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace

int run(const std::string& commandLine, const std::string& stdoutPath) {
    return runWithStderrTo(commandLine, stdoutPath, "");
}

int runKeepingErrors(const std::string& commandLine, const std::string& stdoutPath,
                     std::string* errors) {
    const std::string stderrPath = testfiles::tempPath("peer-stderr.txt");
    const int status = runWithStderrTo(commandLine, stdoutPath, stderrPath);
    const Bytes text = testfiles::readFile(stderrPath);
    errors->assign(text.begin(), text.end());
    testfiles::removeFile(stderrPath);
    return status;
}

namespace {

bool nextNumber(const Bytes& file, size_t* pos, int* out) {
    while (*pos < file.size()) {
        const char c = char(file[*pos]);
        if (c == '#') {
            while (*pos < file.size() && file[*pos] != '\n') ++*pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++*pos;
        } else {
            break;
        }
    }
    if (*pos >= file.size() || !std::isdigit(file[*pos])) return false;
    long value = 0;
    while (*pos < file.size() && std::isdigit(file[*pos])) {
        value = value * 10 + (file[*pos] - '0');
        if (value > 1 << 24) return false;
        ++*pos;
    }
    *out = int(value);
    return true;
}

}  // namespace

bool parsePnm(const Bytes& file, Pnm* out) {
    if (file.size() < 3 || file[0] != 'P') return false;
    const char kind = char(file[1]);
    size_t pos = 2;
    Pnm pnm;
    if (!nextNumber(file, &pos, &pnm.width) || !nextNumber(file, &pos, &pnm.height)) return false;
    if (kind == '4') {
        pnm.maxval = 1;
        pnm.channels = 1;
    } else {
        if (!nextNumber(file, &pos, &pnm.maxval)) return false;
        pnm.channels = kind == '6' ? 3 : kind == '5' ? 1 : 0;
        if (pnm.channels == 0 || pnm.maxval > 65535) return false;
    }
    ++pos;  // the single white-space byte before the raster
    const size_t count = size_t(pnm.width) * size_t(pnm.height) * size_t(pnm.channels);
    if (kind == '4') {
        const size_t rowBytes = (size_t(pnm.width) + 7) / 8;
        if (pos + rowBytes * size_t(pnm.height) > file.size()) return false;
        pnm.samples.resize(count);
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x) {
                const uint8_t byte = file[pos + size_t(y) * rowBytes + size_t(x) / 8];
                pnm.samples[size_t(y) * size_t(pnm.width) + size_t(x)] =
                    (byte >> (7 - x % 8)) & 1 ? 0 : 255;
            }
    } else if (pnm.maxval > 255) {
        // Two bytes a sample, high byte first: brought to 0..255, rounded to the nearest as
        // netpbm's pamdepth does.
        if (pos + 2 * count > file.size()) return false;
        pnm.samples.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t wide = uint32_t(file[pos + 2 * i]) << 8 | file[pos + 2 * i + 1];
            pnm.samples[i] =
                uint8_t((wide * 255 + uint32_t(pnm.maxval) / 2) / uint32_t(pnm.maxval));
        }
        pnm.maxval = 255;
    } else {
        if (pos + count > file.size()) return false;
        pnm.samples.assign(file.begin() + long(pos), file.begin() + long(pos + count));
    }
    *out = std::move(pnm);
    return true;
}

bool ilbmToRgb(const std::string& ilbmPath, Pnm* out, Scaling scaling) {
    const std::string ppm = testfiles::tempPath("ilbmtoppm.ppm");
    const int status = run("ilbmtoppm " + quote(ilbmPath), ppm);
    Pnm pnm;
    const bool ok = status == 0 && parsePnm(testfiles::readFile(ppm), &pnm) && pnm.channels == 3 &&
                    pnm.maxval > 0;
    testfiles::removeFile(ppm);
    if (!ok) return false;
    const int half = scaling == Scaling::Nearest ? pnm.maxval / 2 : 0;
    for (uint8_t& sample : pnm.samples) sample = uint8_t((sample * 255 + half) / pnm.maxval);
    pnm.maxval = 255;
    *out = std::move(pnm);
    return true;
}

bool ffmpegToRgb(const std::string& path, int width, int height, Bytes* rgb) {
    const std::string raw = testfiles::tempPath("ffmpeg.rgb");
    const int status =
        run("ffmpeg -v error -i " + quote(path) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -", raw);
    *rgb = testfiles::readFile(raw);
    testfiles::removeFile(raw);
    return status == 0 && !rgb->empty() &&
           (width <= 0 || rgb->size() == 3 * size_t(width) * size_t(height));
}

}  // namespace peers
