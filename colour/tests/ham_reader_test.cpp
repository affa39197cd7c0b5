// Hold-and-modify pages from the engine against the module's own reader: the values decode,
// through the reader's row decoder, to the pixels the engine says they show; the line search
// finds the least error of every code sequence on lines short enough to try them all, and its
// narrow forms (few base colours from the cell lists, the greedy loop) claim the error their
// codes give; the entry search finds a line's own colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "abi/row_geometry.h"
#include "colour/colour_engine.h"
#include "colour/ham_entry_search.h"
#include "colour/ham_line_search.h"
#include "colour/palette_grid.h"
#include "colour/perceptual_metric.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/vector/vector_level.h"

namespace {

using namespace ilbmcolour;

// A picture of soft gradients with sharp edges and a few noisy pixels, the cases HAM finds hard.
std::vector<uint8_t> testPicture(int32_t width, int32_t height) {
    std::vector<uint8_t> rgb;
    uint32_t noise = 12345;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool edge = (x / 7 + y / 5) % 3 == 0;
            uint8_t r = uint8_t(edge ? 240 : 8 * x);
            uint8_t g = uint8_t(edge ? 30 : 255 - 5 * y);
            uint8_t b = uint8_t((x * y) & 0xFF);
            if ((noise >> 24) < 8) r = g = b = uint8_t(noise >> 16);
            rgb.insert(rgb.end(), {r, g, b});
        }
    return rgb;
}

// One row of values through the reader's decoder (HAM6 or HAM8, one byte per value) at a vector
// level; the pixels in red, green, blue.
std::vector<Rgb> readerRow(const uint8_t* values, int32_t width, int32_t planes,
                           const std::vector<Rgb>& base, int32_t level) {
    ReadWorkspace ws{};
    CodecState state{};
    ws.bitmapHeader[BMHD_PLANES] = uint8_t(planes);
    ws.hamFlag = 1;
    ws.vectorLevel = level;
    std::vector<KernelColor> table;
    for (const Rgb& c : base) table.push_back(KernelColor{c.b, c.g, c.r, 0});
    ws.baseColorTable = table.data();
    ws.baseColorCount = int32_t(table.size());
    state.workspace = &ws;
    state.width = width;
    state.bitsPerPixel = 24;
    state.planeRowLength = planeRowLengthFor(width);
    state.packedRowLength = packedRowLengthFor(width, 24);
    std::vector<uint8_t> strip(3 * size_t(width) + 64, 0);
    std::vector<uint8_t*> pointers;
    for (int32_t x = 0; x < width; ++x) pointers.push_back(strip.data() + 3 * size_t(x));
    EXPECT_EQ(hamDecodeValues(&state, values, pointers.data()), SUCCESS);
    std::vector<Rgb> out;  // the reader's bytes are blue, green, red
    for (int32_t x = 0; x < width; ++x)
        out.push_back(
            Rgb{strip[3 * size_t(x) + 2], strip[3 * size_t(x) + 1], strip[3 * size_t(x)]});
    return out;
}

// The reader's decode written out once more, as the reader's source says: black at each row's
// start; control 0 base colour, 1 blue, 2 red, 3 green; data into the component's high bits.
std::vector<Rgb> referenceRow(const uint8_t* values, int32_t width, int32_t dataBits,
                              const std::vector<Rgb>& base) {
    std::vector<Rgb> out;
    Rgb p{0, 0, 0};
    const uint32_t keep = (1u << (8 - dataBits)) - 1;
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t data = values[x] & ((1u << dataBits) - 1);
        const auto put = [&](uint8_t c) { return uint8_t(data << (8 - dataBits) | (c & keep)); };
        switch (values[x] >> dataBits) {
            case 0:
                p = data < base.size() ? base[data] : Rgb{0, 0, 0};
                break;
            case 1:
                p.b = put(p.b);
                break;
            case 2:
                p.r = put(p.r);
                break;
            default:
                p.g = put(p.g);
                break;
        }
        out.push_back(p);
    }
    return out;
}

struct HamCase {
    const char* name;
    Mode mode;
    int32_t width, height;
    Effort effort;
};

TEST(HamThroughTheReader, ValuesShowWhatTheEngineClaims) {
    const HamCase cases[] = {
        {"HAM6 40x9", Mode::ham6, 40, 9, Effort::standard},
        {"HAM6 width 17, fast", Mode::ham6, 17, 3, Effort::fast},
        {"HAM8 40x9", Mode::ham8, 40, 9, Effort::standard},
        {"HAM8 1x1", Mode::ham8, 1, 1, Effort::fast},
        {"SHAM 33x6", Mode::sham, 33, 6, Effort::standard},
        {"SHAM width 1", Mode::sham, 1, 5, Effort::fast},
    };
    const int32_t levels[] = {VECTOR_SCALAR, int32_t(detectVectorLevel())};
    for (const HamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> rgb = testPicture(c.width, c.height);
        Options options;
        options.mode = c.mode;
        options.effort = c.effort;
        const Conversion page =
            convert(ImageView{c.width, c.height, 3 * c.width, rgb.data()}, options);
        ASSERT_EQ(page.status, Status::ok) << page.message;
        const int32_t planes = c.mode == Mode::ham8 ? 8 : 6;
        ASSERT_EQ(page.planes, planes);
        std::vector<Rgb> claimed;
        ASSERT_TRUE(decodeConversion(page, &claimed));
        for (uint8_t v : page.values) ASSERT_LT(v, 1u << planes);
        for (int32_t y = 0; y < c.height; ++y) {
            std::vector<Rgb> base = page.palette;
            if (c.mode == Mode::sham) {  // line y's table replaces the base colours before it
                ASSERT_EQ(page.linePalettes.size(), 16 * size_t(c.height));
                base.assign(page.linePalettes.begin() + 16 * y,
                            page.linePalettes.begin() + 16 * (y + 1));
            }
            ASSERT_EQ(base.size(), size_t(1) << (planes - 2));
            const uint8_t* row = page.values.data() + size_t(y) * size_t(c.width);
            const std::vector<Rgb> wanted(claimed.begin() + y * c.width,
                                          claimed.begin() + (y + 1) * c.width);
            EXPECT_EQ(referenceRow(row, c.width, planes - 2, base), wanted) << "line " << y;
            for (int32_t level : levels)
                EXPECT_EQ(readerRow(row, c.width, planes, base, level), wanted)
                    << "line " << y << ", vector level " << level;
        }
    }
}

// Every code sequence of a short HAM6 line that starts with a base colour (as the engine's rows
// do, so that readers starting a row from black or from base colour 0 agree) against the search
// at full width, which also starts every row with a base colour.
TEST(HamLineSearch, FindsTheLeastErrorOfEveryCodeSequence) {
    const std::vector<Rgb> base = {
        {0, 0, 0},       {255, 255, 255}, {136, 34, 17},   {17, 170, 68},
        {51, 51, 204},   {238, 221, 0},   {119, 119, 119}, {0, 85, 85},
        {204, 102, 153}, {34, 17, 0},     {68, 238, 238},  {153, 0, 255},
        {255, 136, 68},  {85, 68, 34},    {187, 187, 51},  {17, 51, 119}};
    const std::vector<std::vector<Rgb>> lines = {
        {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}},
        {{128, 128, 128}, {131, 126, 140}, {250, 250, 240}},
        {{90, 50, 20}, {20, 50, 90}, {92, 48, 22}},
    };
    const HamLayout layout{4};
    HamLineSearch search(layout, HamSearchWidth{4096, 16});
    for (const std::vector<Rgb>& line : lines) {
        std::vector<LocalMetric> metrics;
        for (const Rgb& c : line) metrics.push_back(metricAt(c));
        int64_t least = INT64_MAX;
        for (uint32_t a = 0; a < 16; ++a)  // the base colour codes
            for (uint32_t b = 0; b < 64; ++b)
                for (uint32_t c = 0; c < 64; ++c) {
                    const uint8_t codes[3] = {uint8_t(a), uint8_t(b), uint8_t(c)};
                    Rgb shown[3];
                    decodeHamLine(codes, 3, base.data(), 16, layout, shown);
                    int64_t e = 0;
                    for (int32_t x = 0; x < 3; ++x)
                        e += colourError(metrics[size_t(x)], line[size_t(x)], shown[x]);
                    least = std::min(least, e);
                }
        uint8_t codes[3];
        const int64_t found = search.encode(line.data(), metrics.data(), 3, base.data(), 16, codes);
        EXPECT_EQ(found, least);
        EXPECT_LT(codes[0], 16) << "a row starts with a base colour";
        // The codes really give the error claimed.
        Rgb shown[3];
        decodeHamLine(codes, 3, base.data(), 16, layout, shown);
        int64_t e = 0;
        for (int32_t x = 0; x < 3; ++x)
            e += colourError(metrics[size_t(x)], line[size_t(x)], shown[x]);
        EXPECT_EQ(e, found);
    }
}

// The narrow searches on a long line of HAM6 and HAM8, with base colours changing between calls
// (so that cell lists are made anew): the codes decode to the error claimed, a narrower search
// never beats the exact one, and the greedy one shows exactly a pixel whose colour is a base
// colour (the cell lists hold it).
TEST(HamLineSearch, NarrowSearchesClaimTheErrorOfTheirCodes) {
    const int32_t width = 96;
    const std::vector<uint8_t> rgb = testPicture(width, 1);
    std::vector<Rgb> line;
    std::vector<LocalMetric> metrics;
    for (int32_t x = 0; x < width; ++x) {
        line.push_back(Rgb{rgb[size_t(3 * x)], rgb[size_t(3 * x + 1)], rgb[size_t(3 * x + 2)]});
        metrics.push_back(metricAt(line.back()));
    }
    for (int32_t dataBits : {4, 6}) {
        const HamLayout layout{dataBits};
        const int32_t count = layout.baseCount();
        for (int32_t shiftBy : {0, 5}) {
            std::vector<Rgb> base;
            for (int32_t k = 0; k < count; ++k)
                base.push_back(line[size_t((k * 7 + shiftBy) % width)]);
            HamLineSearch exact(layout, HamSearchWidth{256, count});
            const int64_t least =
                exact.encode(line.data(), metrics.data(), width, base.data(), count, nullptr);
            for (const HamSearchWidth w : {HamSearchWidth{1, 1, 1}, HamSearchWidth{1, 3, 2},
                                           HamSearchWidth{8, 3, 2}, HamSearchWidth{4, 2, 0}}) {
                SCOPED_TRACE(::testing::Message() << "data bits " << dataBits << ", beam " << w.beam
                                                  << ", bases " << w.bases);
                HamLineSearch search(layout, w);
                std::vector<uint8_t> codes(static_cast<size_t>(width));
                const int64_t found = search.encode(line.data(), metrics.data(), width, base.data(),
                                                    count, codes.data());
                std::vector<Rgb> shown(static_cast<size_t>(width));
                decodeHamLine(codes.data(), width, base.data(), count, layout, shown.data());
                int64_t e = 0;
                for (int32_t x = 0; x < width; ++x)
                    e += colourError(metrics[size_t(x)], line[size_t(x)], shown[size_t(x)]);
                EXPECT_EQ(e, found);
                EXPECT_GE(found, least);
                // Greedy: a pixel whose colour a base colour holds takes it (error 0).
                for (int32_t k = 0; w.beam == 1 && k < count; ++k) {
                    const int32_t x = (k * 7 + shiftBy) % width;
                    EXPECT_EQ(shown[size_t(x)], line[size_t(x)]) << "pixel " << x;
                }
            }
        }
    }
}

// A line of four flat runs of 12-bit colours and a palette of black: the entry search, offered
// those colours among others, takes them and leaves no error, greedy or judged by a line search.
TEST(HamEntrySearch, TakesTheLinesOwnColours) {
    const std::vector<Rgb> runs = {{34, 170, 255}, {238, 17, 68}, {102, 102, 0}, {0, 221, 136}};
    std::vector<Rgb> line;
    std::vector<LocalMetric> metrics;
    for (const Rgb& c : runs)
        for (int32_t i = 0; i < 9; ++i) {
            line.push_back(c);
            metrics.push_back(metricAt(c));
        }
    std::vector<Rgb> candidates = {{17, 17, 17}, {255, 255, 255}};
    candidates.insert(candidates.end(), runs.begin(), runs.end());
    HamLineSearch search(HamLayout{4}, HamSearchWidth{8, 3, 2});
    for (int32_t shortlist : {0, 1, 3}) {
        SCOPED_TRACE(::testing::Message() << "shortlist " << shortlist);
        const EntryJudge judge{&search, shortlist};
        std::vector<Rgb> palette(16, Rgb{0, 0, 0});
        const int64_t error =
            searchEntries(line.data(), metrics.data(), int32_t(line.size()), 1, HamLayout{4},
                          candidates, &palette, shortlist > 0 ? &judge : nullptr);
        EXPECT_EQ(error, 0);
        for (const Rgb& c : runs)
            EXPECT_NE(std::find(palette.begin(), palette.end(), c), palette.end());
    }
}

// Judged by a line search, the entry search returns that search's error for the palette it
// leaves (each entry put back where no short-listed colour does better), below the palette it
// was given.
TEST(HamEntrySearch, JudgedSearchKeepsOnlyWhatTheLineSearchPrefers) {
    std::vector<Rgb> line;
    std::vector<LocalMetric> metrics;
    for (int32_t x = 0; x < 96; ++x) {
        const Rgb c{uint8_t((x * 37) % 256), uint8_t(128 + (x % 7) * 15 - x / 2),
                    uint8_t(x < 48 ? 30 + x * 4 : 250 - x)};
        line.push_back(c);
        metrics.push_back(metricAt(c));
    }
    std::vector<Rgb> candidates;
    for (const Rgb& c : line) candidates.push_back(snapColour(c, 12));
    std::vector<Rgb> palette(16);
    for (size_t k = 0; k < palette.size(); ++k)
        palette[k] = Rgb{uint8_t(17 * k), uint8_t(255 - 17 * k), uint8_t(17 * (k / 2))};
    HamLineSearch search(HamLayout{4}, HamSearchWidth{8, 3, 2});
    const int64_t start =
        search.encode(line.data(), metrics.data(), 96, palette.data(), 16, nullptr);
    const EntryJudge judge{&search, 4};
    const int64_t judged = searchEntries(line.data(), metrics.data(), 96, 1, HamLayout{4},
                                         candidates, &palette, &judge);
    EXPECT_LT(judged, start);
    EXPECT_EQ(judged, search.encode(line.data(), metrics.data(), 96, palette.data(), 16, nullptr));
}

}  // namespace
