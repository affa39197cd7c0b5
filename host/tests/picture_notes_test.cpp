// What a page carries beside its pixels, through the tool: the pixel aspect as PNG's pHYs and
// --square, text chunks as PNG text and netpbm comments, colour cycling in `info` and as an
// animated GIF read back by ffmpeg (frame count, delays and every frame's pixels checked
// against a model of the cycle written here, from the chunks' bytes), GIF as input. The real
// samples are used where present.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"
#include "host/tests/file_chunks.h"
#include "host/tests/tool_run.h"

namespace {

using tooltest::be32;
using tooltest::Chunk;
using tooltest::formChunks;
using tooltest::ilbm;
using tooltest::text;
using tooltest::ToolRun;
using Bytes = std::vector<uint8_t>;
using iff::operator+;
using peers::quote;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The chunks of the PNG file `path`.
std::vector<Chunk> pngChunks(const std::string& path) {
    return tooltest::pngChunks(testfiles::readFile(path));
}

const Chunk* find(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& chunk : chunks)
        if (chunk.id == id) return &chunk;
    return nullptr;
}

// The samples that decode as colour-mapped, single FORM ILBM files, with their chunks.
struct Sample {
    std::string path;
    std::vector<Chunk> chunks;
    int xAspect = 0, yAspect = 0, planes = 0;
};

std::vector<Sample> samples() {
    std::vector<Sample> found;
    for (const std::string& path : testfiles::realSampleFiles()) {
        Sample sample{path, formChunks(testfiles::readFile(path))};
        const Chunk* bmhd = find(sample.chunks, "BMHD");
        if (bmhd == nullptr || bmhd->data.size() < 20) continue;
        sample.planes = bmhd->data[8];
        sample.xAspect = bmhd->data[14];
        sample.yAspect = bmhd->data[15];
        found.push_back(sample);
    }
    return found;
}

int gcd(int a, int b) { return b == 0 ? a : gcd(b, a % b); }

// --- Aspect ----------------------------------------------------------------------------------

// pHYs gives pixels per unit across and down: across in inverse proportion to a pixel's
// width, so a page of 10:11 pixels (narrower than tall) has 11 per unit across and 10 down.
TEST(PixelAspect, PngPhysIsThePagesAspectAndSquareGivesTheStretchedSize) {
    SKIP_WITHOUT_REAL_SAMPLES();
    SKIP_WITHOUT_PEER("pngtopam");
    size_t checked = 0;
    for (const Sample& sample : samples()) {
        if (sample.xAspect == 0 || sample.yAspect == 0) continue;
        const std::string png = testfiles::tempPath("aspect.png");
        if (ilbm("convert " + quote(sample.path) + " " + quote(png)).status != 0) continue;
        const std::vector<Chunk> chunks = pngChunks(png);
        const Chunk* phys = find(chunks, "pHYs");
        ASSERT_NE(phys, nullptr) << sample.path;
        ASSERT_EQ(phys->data.size(), 9u);
        const uint32_t x = be32(&phys->data[0]), y = be32(&phys->data[4]);
        if (phys->data[8] == 1) {
            // In pixels per metre: the page's DPI, which agrees with its aspect.
            const Chunk* dpi = find(sample.chunks, "DPI ");
            ASSERT_NE(dpi, nullptr) << sample.path;
            const int xDpi = be16(&dpi->data[0]), yDpi = be16(&dpi->data[2]);
            EXPECT_EQ(xDpi * sample.xAspect, yDpi * sample.yAspect) << sample.path;
            EXPECT_EQ(x, uint32_t(std::lround(xDpi / 0.0254))) << sample.path;
            EXPECT_EQ(y, uint32_t(std::lround(yDpi / 0.0254))) << sample.path;
        } else {
            const int common = gcd(sample.xAspect, sample.yAspect);
            EXPECT_EQ(x, uint32_t(sample.yAspect / common)) << sample.path;
            EXPECT_EQ(y, uint32_t(sample.xAspect / common)) << sample.path;
        }
        ++checked;
    }
    EXPECT_GT(checked, 40u);

    // A PAL lores page, 320 x 256 of 10:11 pixels: 11 across, 10 down; square, 320 x 282.
    const std::string lores = testfiles::realSamplesDir() + "/iffshow-rt32.iff";
    const std::string png = testfiles::tempPath("lores.png"),
                      square = testfiles::tempPath("sq.png");
    ASSERT_EQ(ilbm("convert " + quote(lores) + " " + quote(png)).status, 0);
    const std::vector<Chunk> loresChunks = pngChunks(png);
    const Chunk* phys = find(loresChunks, "pHYs");
    ASSERT_NE(phys, nullptr);
    EXPECT_EQ(be32(&phys->data[0]), 11u);
    EXPECT_EQ(be32(&phys->data[4]), 10u);
    EXPECT_EQ(phys->data[8], 0);
    const ToolRun run = ilbm("convert " + quote(lores) + " " + quote(square) + " --square");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Chunk> chunks = pngChunks(square);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(be32(&chunks[0].data[0]), 320u);
    EXPECT_EQ(be32(&chunks[0].data[4]), 282u);
    const Chunk* squarePhys = find(chunks, "pHYs");
    ASSERT_NE(squarePhys, nullptr);
    EXPECT_EQ(be32(&squarePhys->data[0]), be32(&squarePhys->data[4]));
    // A GIF is resampled to the same size, its pixels taking the nearest index.
    const std::string gif = testfiles::tempPath("sq.gif");
    ASSERT_EQ(ilbm("convert " + quote(lores) + " " + quote(gif) + " --square").status, 0);
    const Bytes gifBytes = testfiles::readFile(gif);
    ASSERT_GE(gifBytes.size(), 10u);
    EXPECT_EQ(gifBytes[6] | gifBytes[7] << 8, 320);
    EXPECT_EQ(gifBytes[8] | gifBytes[9] << 8, 282);
}

TEST(PixelAspect, SquareSizesAndRefusals) {
    const struct {
        int width, height, xAspect, yAspect;
        const char* size;  // "W x H", or what the refusal says
    } cases[] = {
        {320, 256, 10, 11, "320 x 282"},           {640, 256, 5, 11, "640 x 563"},
        {320, 400, 20, 11, "582 x 400"},           {64, 64, 44, 44, "64 x 64"},
        {16, 16, 0, 0, "records no pixel aspect"}, {16, 16, 1, 5, "more than 4:1"},
    };
    for (const auto& c : cases) {
        iff::BitmapHeader header = iff::header(uint16_t(c.width), uint16_t(c.height), 1, 0);
        header.xAspect = uint8_t(c.xAspect);
        header.yAspect = uint8_t(c.yAspect);
        const std::vector<uint32_t> colours = {0x102030, 0xF0E0D0};
        Bytes body(size_t((c.width + 15) / 16 * 2) * size_t(c.height), 0x5A);
        const std::string page = testfiles::tempPath("page.iff");
        testfiles::writeFile(page, iff::ilbmPage(header, body, &colours));
        const std::string out = testfiles::tempPath("square.ppm");
        const ToolRun run = ilbm("convert " + quote(page) + " " + quote(out) + " --square");
        const std::string expected = c.size;
        if (expected.find(" x ") != std::string::npos && std::isdigit(expected[0])) {
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string ppm = text(testfiles::readFile(out));
            const size_t x = expected.find(" x ");
            EXPECT_NE(ppm.find("\n" + expected.substr(0, x) + " " + expected.substr(x + 3) + "\n"),
                      std::string::npos)
                << expected << ": " << ppm.substr(0, 20);
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
            EXPECT_FALSE(testfiles::fileExists(out));
        }
    }
    EXPECT_EQ(ilbm("convert a.iff b.iff --square").status, 2);
}

// --- Text ------------------------------------------------------------------------------------

// The text of a chunk as the PNG should carry it: up to the first NUL.
std::string chunkText(const Bytes& data) {
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
}

// Every sample with ANNO, NAME, AUTH or "(c) " gives a PNG with a text chunk of the key and
// text of each; ANNO is a comment line of a PPM and a PAM.
TEST(PictureText, EverySampleTextBecomesPngTextAndAnnoANetpbmComment) {
    SKIP_WITHOUT_REAL_SAMPLES();
    const std::map<std::string, std::string> keys = {
        {"ANNO", "Comment"}, {"NAME", "Title"}, {"AUTH", "Author"}, {"(c) ", "Copyright"}};
    size_t withText = 0;
    for (const Sample& sample : samples()) {
        std::vector<std::pair<std::string, std::string>> expected;
        for (const Chunk& chunk : sample.chunks)
            if (keys.count(chunk.id) != 0)
                expected.emplace_back(keys.at(chunk.id), chunkText(chunk.data));
        if (expected.empty()) continue;
        const std::string png = testfiles::tempPath("text.png");
        if (ilbm("convert " + quote(sample.path) + " " + quote(png)).status != 0) continue;
        ++withText;
        std::vector<std::pair<std::string, std::string>> got;
        for (const Chunk& chunk : pngChunks(png)) {
            if (chunk.id != "tEXt") continue;
            const std::string body(chunk.data.begin(), chunk.data.end());
            const size_t nul = body.find('\0');
            got.emplace_back(body.substr(0, nul), body.substr(nul + 1));
        }
        EXPECT_EQ(got, expected) << sample.path;
        for (const char* kind : {"ppm", "pam"}) {
            const std::string out = testfiles::tempPath(std::string("text.") + kind);
            ASSERT_EQ(ilbm("convert " + quote(sample.path) + " " + quote(out)).status, 0);
            const std::string header = text(testfiles::readFile(out)).substr(0, 4096);
            for (const auto& [key, value] : expected)
                if (key == "Comment") {
                    EXPECT_EQ(header.find("\n# " + value + "\n"), 2u) << sample.path << " " << kind;
                }
        }
    }
    EXPECT_GE(withText, 9u);
}

// A page with text of every kind: Latin-1 as tEXt, UTF-8 as iTXt, long text compressed, CR LF
// as LF, text that is neither with '?' (and a word on the error stream); the comment lines of
// a PPM cannot be ended early by the text, and netpbm reads the image behind them.
TEST(PictureText, EncodingsFollowThePngRules) {
    SKIP_WITHOUT_PEER("pngtopam");
    const std::string longText(5000, 'x');
    const Bytes extras = iff::chunk("NAME", Bytes{'C', 'a', 'f', 0xE9, 0}) +
                         iff::chunk("AUTH", Bytes{'J', 'o', 0xC3, 0xAB, 'l', 0xE2, 0x82, 0xAC}) +
                         iff::chunk("ANNO", Bytes{'J', 'o', 0xC3, 0xAB, 'l'}) +
                         iff::chunk("(c) ", Bytes(longText.begin(), longText.end())) +
                         iff::chunk("ANNO", Bytes{'a', '\r', '\n', '5', ' ', '5', '\r', '2', '5',
                                                  '5', 0x01, 0xFF, 0xC3});
    const iff::BitmapHeader header = iff::header(16, 2, 1, 0);
    const std::vector<uint32_t> colours = {0, 0xFFFFFF};
    const Bytes page = iff::group("FORM", "ILBM",
                                  iff::bmhdChunk(header) + iff::cmapChunk(colours) + extras +
                                      iff::chunk("BODY", Bytes(8, 0xF0)));
    const std::string file = testfiles::tempPath("texts.iff");
    testfiles::writeFile(file, page);
    const std::string png = testfiles::tempPath("texts.png");
    const ToolRun run = ilbm("convert " + quote(file) + " " + quote(png));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("neither Latin-1 nor UTF-8"), std::string::npos) << run.err;
    std::map<std::string, std::string> kinds;
    for (const Chunk& chunk : pngChunks(png))
        if (chunk.id == "tEXt" || chunk.id == "iTXt" || chunk.id == "zTXt") {
            const std::string body(chunk.data.begin(), chunk.data.end());
            kinds[body.substr(0, body.find('\0'))] = chunk.id;
            if (chunk.id == "tEXt")
                kinds[body.substr(0, body.find('\0')) + "="] = body.substr(body.find('\0') + 1);
            if (chunk.id == "iTXt")
                kinds[body.substr(0, body.find('\0')) + "="] = body.substr(body.find('\0') + 5);
        }
    EXPECT_EQ(kinds["Title"], "tEXt");
    EXPECT_EQ(kinds["Title="], "Caf\xE9");
    EXPECT_EQ(kinds["Author"], "iTXt");
    EXPECT_EQ(kinds["Author="], "Jo\xC3\xABl\xE2\x82\xAC");
    EXPECT_EQ(kinds["Copyright"], "zTXt");
    EXPECT_EQ(kinds["Comment"], "tEXt");
    EXPECT_EQ(kinds["Comment="], "a\n5 5\n255?\xFF\xC3");
    // pngtopam reads the texts back, the long one uncompressed.
    const std::string textFile = testfiles::tempPath("texts.txt");
    ASSERT_EQ(peers::run("pngtopam -text=" + quote(textFile) + " " + quote(png), "/dev/null"), 0);
    EXPECT_NE(text(testfiles::readFile(textFile)).find(longText), std::string::npos);

    const std::string ppm = testfiles::tempPath("texts.ppm");
    ASSERT_EQ(ilbm("convert " + quote(file) + " " + quote(ppm)).status, 0);
    const std::string netpbm = text(testfiles::readFile(ppm));
    EXPECT_EQ(netpbm.rfind("P6\n# Jo\xC3\xABl\n# a\n# 5 5\n# 255?\xFF\xC3\n16 2\n255\n", 0), 0u)
        << netpbm.substr(0, 40);
    SKIP_WITHOUT_PEER("pnmfile");
    const std::string described = testfiles::tempPath("pnmfile.txt");
    ASSERT_EQ(peers::run("pnmfile " + quote(ppm), described), 0);
    EXPECT_NE(text(testfiles::readFile(described)).find("16 by 2"), std::string::npos);
}

// --- Colour cycling --------------------------------------------------------------------------

// A page's palette indices and palette, read from the palette PNG the tool writes (libpng).
struct Indexed {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    int transparent = -1;
};

bool readPalettePng(const std::string& path, Indexed* image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
            png_set_packing(png);
            image->width = int(png_get_image_width(png, info));
            image->height = int(png_get_image_height(png, info));
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            for (int i = 0; i < count; ++i)
                image->palette.push_back(uint32_t(colours[i].red) << 16 |
                                         uint32_t(colours[i].green) << 8 | colours[i].blue);
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != 0)
                for (int i = 0; i < alphaCount; ++i)
                    if (alphas[i] == 0) image->transparent = i;
            png_read_update_info(png, info);
            image->indices.resize(size_t(image->width) * size_t(image->height));
            for (int y = 0; y < image->height; ++y)
                png_read_row(png, &image->indices[size_t(y) * size_t(image->width)], nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// An active CRNG range as the model takes it: registers `low` to `high` within the palette,
// stepping every `ticks` ticks of 1/60 s (16384 / rate, rounded), forward or reverse.
struct ModelRange {
    int low = 0, high = 0, ticks = 0;
    bool reverse = false;
};

std::vector<ModelRange> activeRanges(const std::vector<Chunk>& chunks, int registers) {
    std::vector<ModelRange> ranges;
    for (const Chunk& chunk : chunks) {
        if (chunk.id != "CRNG" || chunk.data.size() < 8) continue;
        const auto rate = int16_t(be16(&chunk.data[2]));
        const uint16_t flags = be16(&chunk.data[4]);
        ModelRange range{chunk.data[6], std::min<int>(chunk.data[7], registers - 1), 0,
                         (flags & 2) != 0};
        if ((flags & 1) == 0 || rate <= 0 || range.low >= range.high) continue;
        range.ticks = std::max(1, int(std::lround(16384.0 / rate)));
        ranges.push_back(range);
    }
    return ranges;
}

struct ModelFrame {
    long tick;
    std::vector<uint32_t> palette;
};

// The frames of the cycle, tick by tick: each range's registers rotate one place at every
// multiple of its interval (the ranges of one tick in file order); a frame starts wherever the
// palette changes; the cycle ends at the first tick where every range is due and the palette
// is the page's again, or at `limit` frames (*cut), the last frame lasting to the tick that
// would have started the next.
std::vector<ModelFrame> modelCycle(const std::vector<uint32_t>& palette,
                                   const std::vector<ModelRange>& ranges, size_t limit, long* end,
                                   bool* cut) {
    std::vector<ModelFrame> frames = {{0, palette}};
    std::vector<uint32_t> now = palette;
    *cut = false;
    *end = 0;
    if (ranges.empty()) return frames;
    for (long tick = 1; tick < (1L << 20); ++tick) {
        bool due = true, stepped = false;
        for (const ModelRange& r : ranges) {
            if (tick % r.ticks != 0) {
                due = false;
                continue;
            }
            stepped = true;
            if (r.reverse)
                std::rotate(now.begin() + r.low, now.begin() + r.low + 1, now.begin() + r.high + 1);
            else std::rotate(now.begin() + r.low, now.begin() + r.high, now.begin() + r.high + 1);
        }
        if (!stepped) continue;
        if (due && now == palette) {
            *end = tick;
            return frames;
        }
        if (now == frames.back().palette) continue;
        if (frames.size() == limit) {
            *cut = true;
            *end = tick;
            return frames;
        }
        frames.push_back({tick, now});
    }
    *cut = true;
    *end = 1L << 20;
    return frames;
}

// Every packet's duration, in hundredths of a second, as ffprobe reads the GIF.
std::vector<long> gifDelays(const std::string& gif) {
    const std::string out = testfiles::tempPath("delays.txt");
    EXPECT_EQ(
        peers::run(
            "ffprobe -v error -min_delay 1 -show_entries packet=duration -of csv=p=0 " + quote(gif),
            out),
        0);
    std::vector<long> delays;
    for (const std::string& line : {text(testfiles::readFile(out))}) {
        size_t at = 0;
        while (at < line.size()) {
            const size_t nl = line.find('\n', at);
            const std::string word = line.substr(at, nl - at);
            if (!word.empty()) delays.push_back(std::atol(word.c_str()));
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    return delays;
}

// The 10 samples whose colours cycle give animated GIFs that ffmpeg reads with the frames and
// delays of the cycle, every frame's pixels the page's indices through that frame's palette;
// the still colour-mapped samples give a single frame.
TEST(ColourCycling, SamplesAnimateAsTheirRangesSay) {
    SKIP_WITHOUT_REAL_SAMPLES();
    SKIP_WITHOUT_PEER("ffmpeg");
    SKIP_WITHOUT_PEER("ffprobe");
    size_t cycling = 0, still = 0;
    for (const Sample& sample : samples()) {
        const std::string png = testfiles::tempPath("page.png");
        Indexed page;
        if (ilbm("convert " + quote(sample.path) + " " + quote(png)).status != 0 ||
            !readPalettePng(png, &page))
            continue;
        const int registers = int(page.palette.size());
        const std::vector<ModelRange> ranges = activeRanges(sample.chunks, registers);
        const std::string gif = testfiles::tempPath("page.gif");
        const ToolRun run = ilbm("convert " + quote(sample.path) + " " + quote(gif));
        ASSERT_EQ(run.status, 0) << sample.path << ": " << run.err;
        // The frame limit: 1000 frames, or fewer where the cycled rectangle is large.
        std::vector<bool> moves(256, false);
        for (const ModelRange& r : ranges)
            for (int i = r.low; i <= r.high; ++i) moves[size_t(i)] = true;
        int left = page.width, right = -1, top = page.height, bottom = -1;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (moves[page.indices[size_t(y) * size_t(page.width) + size_t(x)]]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        const uint64_t area =
            right < 0 ? 1 : uint64_t(right - left + 1) * uint64_t(bottom - top + 1);
        const size_t limit =
            size_t(std::max<uint64_t>(1, std::min<uint64_t>(1000, (uint64_t(1) << 27) / area)));
        long end = 0;
        bool cut = false;
        const std::vector<ModelFrame> model = modelCycle(page.palette, ranges, limit, &end, &cut);
        EXPECT_EQ(cut, run.err.find("does not come round") != std::string::npos)
            << sample.path << ": " << run.err;
        if (ranges.empty()) {
            ++still;
        } else {
            ++cycling;
        }

        const std::string raw = testfiles::tempPath("frames.rgb");
        ASSERT_EQ(peers::run("ffmpeg -v error -min_delay 1 -i " + quote(gif) +
                                 " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -",
                             raw),
                  0);
        const Bytes frames = testfiles::readFile(raw);
        const size_t frameBytes = size_t(page.width) * size_t(page.height) * 3;
        ASSERT_EQ(frames.size() % frameBytes, 0u) << sample.path;
        ASSERT_EQ(frames.size() / frameBytes, model.size()) << sample.path;
        if (model.size() > 1) {
            const std::vector<long> delays = gifDelays(gif);
            ASSERT_EQ(delays.size(), model.size()) << sample.path;
            for (size_t k = 0; k < model.size(); ++k) {
                const long until = k + 1 < model.size() ? model[k + 1].tick : end;
                const long want = std::lround(double(until) * 5.0 / 3) -
                                  std::lround(double(model[k].tick) * 5.0 / 3);
                EXPECT_EQ(delays[k], want) << sample.path << " frame " << k;
            }
        }
        size_t wrong = 0;
        for (size_t k = 0; k < model.size(); ++k)
            for (size_t i = 0; i < page.indices.size(); ++i) {
                const uint8_t index = page.indices[i];
                if (int(index) == page.transparent) continue;
                const uint32_t want = model[k].palette[index];
                const uint8_t* got = &frames[k * frameBytes + 3 * i];
                if (got[0] != uint8_t(want >> 16) || got[1] != uint8_t(want >> 8) ||
                    got[2] != uint8_t(want))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << sample.path;
    }
    EXPECT_EQ(cycling, 10u);
    EXPECT_GT(still, 20u);
}

// info lists the active ranges in words, and every range with its numbers in --json.
TEST(ColourCycling, InfoListsTheRanges) {
    SKIP_WITHOUT_REAL_SAMPLES();
    const std::string ball = testfiles::realSamplesDir() + "/pydpainter-Amiga-ball.iff";
    const ToolRun run = ilbm("info " + quote(ball));
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\n  cycling: registers 20 to 31, 18.75 steps/s, forward (CRNG)\n"
                           "  cycling: registers 3 to 7, 9.38 steps/s, forward (CRNG)\n"),
              std::string::npos)
        << run.out;
    const ToolRun json = ilbm("info --json " + quote(ball));
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"chunk\":\"CRNG\",\"firstRegister\":20,\"lastRegister\":31,"
                            "\"rate\":5120,\"stepsPerSecond\":18.75,\"direction\":\"forward\","
                            "\"active\":true,\"intervalTicks\":3}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"active\":false,\"inactiveBecause\":\"a single register\""),
              std::string::npos);
    EXPECT_NE(json.out.find("{\"id\":\"BMHD\",\"size\":20,\"offset\":12}"), std::string::npos)
        << json.out.substr(0, 600);
}

// GIF in: the first frame, palette and all; every frame as a page with --append, each as it
// shows over the frames before it (ffmpeg decodes the same pixels).
TEST(GifInput, FirstFrameOrEveryFrameAsPages) {
    SKIP_WITHOUT_PEER("ffmpeg");
    SKIP_WITHOUT_PEER("pngtopam");
    const std::string gif = testfiles::tempPath("anim.gif");
    ASSERT_EQ(
        peers::run("ffmpeg -v error -f lavfi -i testsrc=size=24x16:rate=5 -t 0.8 -f gif -", gif),
        0);
    const std::string raw = testfiles::tempPath("anim.rgb");
    ASSERT_EQ(peers::run("ffmpeg -v error -i " + quote(gif) +
                             " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -",
                         raw),
              0);
    const Bytes frames = testfiles::readFile(raw);
    const size_t frameBytes = 24 * 16 * 3;
    ASSERT_EQ(frames.size(), 4 * frameBytes);

    const std::string first = testfiles::tempPath("first.iff");
    ToolRun run = ilbm("convert " + quote(gif) + " " + quote(first));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string all = testfiles::tempPath("all.iff");
    run = ilbm("convert " + quote(gif) + " " + quote(all) + " --append");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ilbm("info " + quote(all)).out.find("4 pages"), std::string::npos);
    for (int page = 1; page <= 4; ++page) {
        const std::string ppm = testfiles::tempPath("frame.ppm");
        ASSERT_EQ(ilbm("convert " + quote(page == 1 ? first : all) + " " + quote(ppm) +
                       (page == 1 ? std::string() : " --page " + std::to_string(page)))
                      .status,
                  0);
        peers::Pnm pnm;
        ASSERT_TRUE(peers::parsePnm(testfiles::readFile(ppm), &pnm));
        EXPECT_TRUE(std::equal(pnm.samples.begin(), pnm.samples.end(),
                               frames.begin() + long(size_t(page - 1) * frameBytes)))
            << "frame " << page;
    }
    run = ilbm("convert " + quote(gif) + " " + quote(testfiles::tempPath("x.iff")) + " --page 9");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
