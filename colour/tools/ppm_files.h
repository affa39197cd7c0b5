// Binary PPM files (8-bit samples) for the colour engine's command-line tools.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace colourtools {

// The next header number of a PPM, past white space and comments.
inline bool readPpmNumber(FILE* f, int32_t* out) {
    int c = std::fgetc(f);
    while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(f);
        c = std::fgetc(f);
    }
    if (c < '0' || c > '9') return false;
    int64_t v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        if (v > 1000000) return false;
        c = std::fgetc(f);
    }
    *out = int32_t(v);
    return true;
}

// Width, height and 3 bytes a pixel (red, green, blue), rows from the top.
inline bool readPpm(const char* path, int32_t* width, int32_t* height,
                    std::vector<uint8_t>* pixels) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int32_t maxval = 0;
    bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && readPpmNumber(f, width) &&
              readPpmNumber(f, height) && readPpmNumber(f, &maxval) && maxval == 255;
    if (ok) {
        pixels->resize(size_t(*width) * size_t(*height) * 3);
        ok = std::fread(pixels->data(), 1, pixels->size(), f) == pixels->size();
    }
    std::fclose(f);
    return ok;
}

inline bool writePpm(const char* path, int32_t width, int32_t height,
                     const std::vector<uint8_t>& rgb) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace colourtools
