// The reference base colour search for HAM6 that the quality benchmark measures the engine
// against (benchmark only, not part of the library): the brute force of the converters in use,
// which takes the 16 base colours in turn and tries every one of the 4096 12-bit colours for it,
// keeping the colour that gives the whole picture the least hold-and-modify error, each
// candidate judged by encoding every line. Lines are encoded greedily, pixel by pixel the code
// of least error (a base colour, or the nearest modify of red, green or blue), on the plain sum
// of squared component differences that PSNR counts; rows start from black, as a reader
// decodes them.
//
// Fair speed-ups only: while one entry is searched, each pixel's best of the other 15 base
// colours is known beforehand, so a candidate costs one colour difference plus the three
// modifies a pixel; the candidates are shared among threads. The start is the 16 most common
// colours of the picture on the 12-bit grid.
//
//   ilbm-ham-reference [--threads N] [--passes N] IN.ppm OUT.ppm
//
// Prints PSNR, the process's CPU seconds (all threads) and the wall seconds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "colour/tools/ppm_files.h"

namespace {

struct Colour {
    int32_t r, g, b;
};

int32_t error(Colour a, Colour b) {
    const int32_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// A modify of one component: the data nibble nearest the wanted value, the low nibble kept.
int32_t modified(int32_t wanted, int32_t left) {
    const int32_t low = left & 15;
    const int32_t v = std::clamp((wanted - low + 8) >> 4, 0, 15);
    return v << 4 | low;
}

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<Colour> pixels;
};

// The best of the base colours other than the one searched, for every pixel.
struct OtherBest {
    std::vector<int32_t> error;
    std::vector<Colour> colour;
    std::vector<uint8_t> index;
};

// The greedy encode's summed error with `candidate` as the searched entry (index `entry`);
// codes into `codes` when not null (HAM6 values).
int64_t encode(const Picture& p, const OtherBest& others, Colour candidate, int32_t entry,
               uint8_t* codes) {
    int64_t total = 0;
    for (int32_t y = 0; y < p.height; ++y) {
        Colour left{0, 0, 0};
        const size_t row = size_t(y) * size_t(p.width);
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t at = row + size_t(x);
            const Colour want = p.pixels[at];
            int32_t best = others.error[at];
            Colour shown = others.colour[at];
            uint8_t code = others.index[at];
            const int32_t c = error(want, candidate);
            if (c < best) {
                best = c;
                shown = candidate;
                code = uint8_t(entry);
            }
            const Colour red{modified(want.r, left.r), left.g, left.b};
            const Colour green{left.r, modified(want.g, left.g), left.b};
            const Colour blue{left.r, left.g, modified(want.b, left.b)};
            const int32_t er = error(want, red), eg = error(want, green), eb = error(want, blue);
            if (eb < best) {
                best = eb;
                shown = blue;
                code = uint8_t(0x10 | blue.b >> 4);
            }
            if (er < best) {
                best = er;
                shown = red;
                code = uint8_t(0x20 | red.r >> 4);
            }
            if (eg < best) {
                best = eg;
                shown = green;
                code = uint8_t(0x30 | green.g >> 4);
            }
            total += best;
            left = shown;
            if (codes != nullptr) codes[at] = code;
        }
    }
    return total;
}

OtherBest othersOf(const Picture& p, const std::vector<Colour>& palette, int32_t entry) {
    OtherBest o;
    const size_t n = p.pixels.size();
    o.error.assign(n, INT32_MAX);
    o.colour.assign(n, Colour{0, 0, 0});
    o.index.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < int32_t(palette.size()); ++k) {
            if (k == entry) continue;
            const int32_t e = error(p.pixels[i], palette[size_t(k)]);
            if (e < o.error[i]) {
                o.error[i] = e;
                o.colour[i] = palette[size_t(k)];
                o.index[i] = uint8_t(k);
            }
        }
    return o;
}

Colour gridColour(int32_t index) {
    return Colour{17 * (index >> 8), 17 * (index >> 4 & 15), 17 * (index & 15)};
}

std::vector<Colour> popularStart(const Picture& p) {
    std::vector<int64_t> counts(4096, 0);
    for (const Colour& c : p.pixels)
        ++counts[size_t(((c.r + 8) / 17) << 8 | ((c.g + 8) / 17) << 4 | ((c.b + 8) / 17))];
    std::vector<int32_t> order(4096);
    for (int32_t i = 0; i < 4096; ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return counts[size_t(a)] > counts[size_t(b)]; });
    std::vector<Colour> palette;
    for (int32_t i = 0; i < 16; ++i) palette.push_back(gridColour(order[size_t(i)]));
    return palette;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t threads = int32_t(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    int32_t passes = 1;
    int arg = 1;
    for (; arg + 1 < argc && std::strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        if (std::strcmp(argv[arg], "--threads") == 0)
            threads = std::max(1, std::atoi(argv[arg + 1]));
        else if (std::strcmp(argv[arg], "--passes") == 0)
            passes = std::max(1, std::atoi(argv[arg + 1]));
        else break;
    }
    if (arg + 2 != argc) {
        std::fprintf(stderr,
                     "usage: ilbm-ham-reference [--threads N] [--passes N] IN.ppm OUT.ppm\n");
        return 2;
    }
    Picture p;
    std::vector<uint8_t> rgb;
    if (!colourtools::readPpm(argv[arg], &p.width, &p.height, &rgb)) {
        std::fprintf(stderr, "ilbm-ham-reference: %s is not a binary PPM of 8-bit samples\n",
                     argv[arg]);
        return 1;
    }
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        p.pixels.push_back(Colour{rgb[i], rgb[i + 1], rgb[i + 2]});
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    std::vector<Colour> palette = popularStart(p);
    std::vector<int64_t> errors(4096);
    for (int32_t pass = 0; pass < passes; ++pass)
        for (int32_t entry = 0; entry < 16; ++entry) {
            const OtherBest others = othersOf(p, palette, entry);
            std::vector<std::thread> pool;
            for (int32_t t = 0; t < threads; ++t)
                pool.emplace_back([&, t] {
                    for (int32_t i = t; i < 4096; i += threads)
                        errors[size_t(i)] = encode(p, others, gridColour(i), entry, nullptr);
                });
            for (std::thread& t : pool) t.join();
            // The least error, the lowest colour of equal ones.
            const size_t best =
                size_t(std::min_element(errors.begin(), errors.end()) - errors.begin());
            palette[size_t(entry)] = gridColour(int32_t(best));
        }

    std::vector<uint8_t> codes(p.pixels.size());
    const OtherBest others = othersOf(p, palette, 0);
    const int64_t total = encode(p, others, palette[0], 0, codes.data());
    const double cpu = cpuSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    // The page as a reader decodes the codes, and its PSNR.
    std::vector<uint8_t> shown;
    for (int32_t y = 0; y < p.height; ++y) {
        Colour left{0, 0, 0};
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t code = codes[size_t(y) * size_t(p.width) + size_t(x)];
            const int32_t data = code & 15;
            switch (code >> 4) {
                case 0:
                    left = palette[size_t(data)];
                    break;
                case 1:
                    left.b = data << 4 | (left.b & 15);
                    break;
                case 2:
                    left.r = data << 4 | (left.r & 15);
                    break;
                default:
                    left.g = data << 4 | (left.g & 15);
                    break;
            }
            shown.insert(shown.end(), {uint8_t(left.r), uint8_t(left.g), uint8_t(left.b)});
        }
    }
    const double mse = double(total) / (3.0 * double(p.pixels.size()));
    const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    if (!colourtools::writePpm(argv[arg + 1], p.width, p.height, shown)) {
        std::fprintf(stderr, "ilbm-ham-reference: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    std::printf("ham6 reference psnr %.2f cpu_seconds %.1f wall_seconds %.1f threads %d\n", psnr,
                cpu, wall, threads);
    return 0;
}
