// The colour engine's API: refusals of bad arguments, the shape of every mode's page on small and
// edge-sized pictures, palettes on the grid asked for, extra half-brite halves, determinism, and
// progress with cancellation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_engine.h"

namespace {

using namespace ilbmcolour;

// Owns the pixels a test converts. The engine is handed only the view below, so a Picture has to
// outlive each conversion made from it.
struct Picture {
    int32_t width, height;
    std::vector<uint8_t> rgb;  // rows of 3 * width bytes

    // Borrows rgb without copying: the view dangles once rgb grows or the Picture dies. Rows are
    // packed, so the stride is exactly 3 * width; a temporary's view lasts just long enough for a
    // convert call in the same expression.
    ImageView view() const { return ImageView{width, height, 3 * width, rgb.data()}; }
};

// Three channels that vary differently, from arithmetic alone, so each run gets the same bytes.
// The casts wrap modulo 256 and put sharp jumps among the slopes: red at x = 24, y = 0 is 264,
// stored as 8, and green at y = 29 is -3, stored as 253.
Picture gradient(int32_t width, int32_t height) {
    Picture p{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            p.rgb.insert(p.rgb.end(), {uint8_t(11 * x + 3 * y), uint8_t(200 - 7 * y),
                                       uint8_t((x * y * 13) & 0xFF)});
    return p;
}

// With a single distinct colour, a palette of any size has more entries than the picture can fill.
Picture flat(int32_t width, int32_t height, Rgb c) {
    Picture p{width, height, {}};
    for (int32_t i = 0; i < width * height; ++i) p.rgb.insert(p.rgb.end(), {c.r, c.g, c.b});
    return p;
}

// The defaults give the cheapest undithered page. Bits of 0 name no depth, and the tests then
// expect indexed, HAM6 and SHAM palettes, and the first half of an EHB one, on the 12-bit grid.
// The colour count is passed on for each mode, though only indexed pages use it.
Options optionsFor(Mode mode, int32_t colours = 256, int32_t bits = 0, Dither dither = Dither::none,
                   Effort effort = Effort::fast) {
    Options o;
    o.mode = mode;
    o.colours = colours;
    o.paletteBits = bits;
    o.dither = dither;
    o.effort = effort;
    return o;
}

// Works on its own copy, so it can wrap optionsFor inside a table's initialiser.
Options interlaced(Options o) {
    o.interlaced = true;
    return o;
}

// Four bits a channel widen to eight by repeating the digit, which is multiplying by 17: 3 becomes
// 51, 15 becomes 255. A channel of 100 leaves a remainder of 15 and is off the grid.
bool onTwelveBitGrid(Rgb c) { return c.r % 17 == 0 && c.g % 17 == 0 && c.b % 17 == 0; }

TEST(ColourEngine, RefusesBadArgumentsWithACodeAndASentence) {
    const Picture p = gradient(4, 4);
    const ImageView good = p.view();
    struct Case {
        const char* name;
        ImageView image;
        Options options;
        Status status;
    };
    // Each image starts as a copy of the good one and has one field changed below, which ties the
    // refusal to that field.
    ImageView noPixels = good, noWidth = good, noHeight = good, shortStride = good, huge = good;
    noPixels.pixels = nullptr;
    noWidth.width = 0;
    noHeight.height = -1;
    // Four pixels need 12 bytes, so 11 is the largest stride that is too short.
    shortStride.stride = 11;
    // Has to be refused before pixels are read: the buffer behind it still holds only 4 * 4 * 3 =
    // 48 bytes.
    huge.width = 40000;
    // The two copies are taken before badMode gets its bad value, so each of the three carries one
    // fault only.
    Options badMode = optionsFor(Mode::indexed), badDither = badMode, badEffort = badMode;
    badMode.mode = Mode(99);
    badDither.dither = Dither(7);
    badEffort.effort = Effort(5);
    const Case cases[] = {
        {"no pixels", noPixels, optionsFor(Mode::indexed), Status::badImage},
        {"width 0", noWidth, optionsFor(Mode::ham6), Status::badImage},
        {"height -1", noHeight, optionsFor(Mode::ham6), Status::badImage},
        {"rows closer than the width", shortStride, optionsFor(Mode::ehb), Status::badImage},
        {"wider than the engine takes", huge, optionsFor(Mode::indexed), Status::badImage},
        {"1 colour", good, optionsFor(Mode::indexed, 1), Status::badColourCount},
        {"257 colours", good, optionsFor(Mode::indexed, 257), Status::badColourCount},
        {"16-bit palette", good, optionsFor(Mode::indexed, 16, 16), Status::badPaletteBits},
        {"SHAM of 24-bit colours", good, optionsFor(Mode::sham, 16, 24), Status::badPaletteBits},
        {"dither on HAM6", good, optionsFor(Mode::ham6, 16, 0, Dither::ordered), Status::badOption},
        {"unknown mode", good, badMode, Status::badOption},
        {"unknown dither", good, badDither, Status::badOption},
        {"unknown effort", good, badEffort, Status::badOption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion page = convert(c.image, c.options);
        EXPECT_EQ(page.status, c.status);
        EXPECT_FALSE(page.message.empty());
        // A refused page carries no values, and the decoder below must turn it down instead of
        // reporting an empty picture as a success.
        EXPECT_TRUE(page.values.empty());
        std::vector<Rgb> shown;
        EXPECT_FALSE(decodeConversion(page, &shown));
    }
    // The colour count matters to indexed pages only.
    EXPECT_EQ(convert(good, optionsFor(Mode::ham8, 1)).status, Status::ok);
}

// Crosses each mode with each picture, 12 * 5 = 60 pages. The ASSERT lines guard sizes that later
// lines index by; a failing one ends the whole test, leaving the remaining pairs untried.
TEST(ColourEngine, EveryModeMakesAWholePageOnSmallAndEdgeSizedPictures) {
    struct ModeCase {
        const char* name;
        Options options;
        // For indexed pages, the fewest planes whose codes cover the colours: 5 colours need 3,
        // since 2 planes give only 4 codes.
        int32_t planes;
        // The count asked for, not rounded up to a power of two and not cut down to the colours
        // present: a 1x1 picture still gets 256 entries. EHB counts its 32 halves too.
        size_t paletteSize;
        // False means only that the palette as a whole is not checked, not that it must be off the
        // grid.
        bool twelveBits;
    };
    const ModeCase modes[] = {
        {"indexed 2", optionsFor(Mode::indexed, 2), 1, 2, true},
        {"indexed 5, 24 bits", optionsFor(Mode::indexed, 5, 24), 3, 5, false},
        {"indexed 256, Floyd-Steinberg", optionsFor(Mode::indexed, 256, 12, Dither::floydSteinberg),
         8, 256, true},
        {"indexed 16, ordered", optionsFor(Mode::indexed, 16, 24, Dither::ordered), 4, 16, false},
        {"EHB", optionsFor(Mode::ehb), 6, 64, false},  // the halves leave the grid
        {"EHB, Floyd-Steinberg", optionsFor(Mode::ehb, 0, 24, Dither::floydSteinberg), 6, 64,
         false},
        {"HAM6", optionsFor(Mode::ham6), 6, 16, true},
        {"HAM8", optionsFor(Mode::ham8), 8, 64, false},
        {"HAM8 of 12-bit base colours", optionsFor(Mode::ham8, 0, 12), 8, 64, true},
        {"SHAM", optionsFor(Mode::sham), 6, 16, true},
        {"SHAM, best", optionsFor(Mode::sham, 256, 0, Dither::none, Effort::best), 6, 16, true},
        {"SHAM, interlaced",
         interlaced(optionsFor(Mode::sham, 256, 0, Dither::none, Effort::standard)), 6, 16, true},
    };
    struct PictureCase {
        const char* name;
        Picture picture;
    };
    const PictureCase pictures[] = {
        {"1x1", gradient(1, 1)},
        {"width 1", gradient(1, 9)},
        {"height 1", gradient(37, 1)},
        {"23x11", gradient(23, 11)},
        {"one colour", flat(6, 5, Rgb{51, 102, 153})},
    };
    for (const ModeCase& m : modes)
        for (const PictureCase& p : pictures) {
            SCOPED_TRACE(std::string(m.name) + ", " + p.name);
            const Conversion page = convert(p.picture.view(), m.options);
            ASSERT_EQ(page.status, Status::ok) << page.message;
            EXPECT_TRUE(page.message.empty());
            EXPECT_EQ(page.planes, m.planes);
            ASSERT_EQ(page.values.size(), size_t(p.picture.width) * size_t(p.picture.height));
            // An indexed value must name an entry that exists, so 5 colours on 3 planes allow 0 to
            // 4, not 0 to 7. In the other modes each bit pattern of the planes is a valid code.
            const size_t limit =
                m.options.mode == Mode::indexed ? size_t(m.options.colours) : size_t(1) << m.planes;
            for (uint8_t v : page.values) ASSERT_LT(v, limit);
            ASSERT_EQ(page.palette.size(), m.paletteSize);
            if (m.twelveBits) {
                for (const Rgb& c : page.palette) EXPECT_TRUE(onTwelveBitGrid(c));
            }
            if (m.options.mode == Mode::ehb) {
                // Entry 32 + i is entry i with each channel shifted down one bit, rounding down:
                // {51, 102, 153} gives {25, 51, 76}. 25 is no multiple of 17, which is why only
                // the first half is held to the grid.
                for (size_t i = 0; i < 32; ++i) {
                    const Rgb c = page.palette[i], half = page.palette[32 + i];
                    EXPECT_EQ(half, (Rgb{uint8_t(c.r >> 1), uint8_t(c.g >> 1), uint8_t(c.b >> 1)}));
                    if (m.options.paletteBits != 24) {
                        EXPECT_TRUE(onTwelveBitGrid(c));
                    }
                }
            }
            if (m.options.mode == Mode::sham) {
                // A table a line, or a table for each pair of lines of an interlaced page.
                const int32_t step = m.options.interlaced ? 2 : 1;
                EXPECT_EQ(page.linesPerTable, step);
                // Rounds up, so an odd last line still gets a table: 5 interlaced lines need (5 +
                // 1) / 2 = 3 tables, 48 colours.
                ASSERT_EQ(page.linePalettes.size(),
                          16 * size_t((p.picture.height + step - 1) / step));
                for (const Rgb& c : page.linePalettes) EXPECT_TRUE(onTwelveBitGrid(c));
                // The page's palette doubles as the first table. Both sizes were asserted above,
                // so the comparison stays inside linePalettes.
                EXPECT_TRUE(std::equal(page.palette.begin(), page.palette.end(),
                                       page.linePalettes.begin()));
            } else {
                EXPECT_TRUE(page.linePalettes.empty());
            }
            std::vector<Rgb> shown;
            ASSERT_TRUE(decodeConversion(page, &shown));
            EXPECT_EQ(shown.size(), page.values.size());
        }
}

// A colour the palette grid holds is shown exactly, in every mode, however many colours are
// asked for: the quantisers keep a picture's only colour, and HAM lines reach it.
TEST(ColourEngine, AColourOnTheGridIsShownExactly) {
    // The channels are 2, 11 and 15 times 17, so the colour survives both 12-bit and 24-bit
    // palettes unchanged.
    const Picture one = flat(9, 4, Rgb{34, 187, 255});
    const Options all[] = {optionsFor(Mode::indexed, 2),
                           optionsFor(Mode::indexed, 256, 24),
                           optionsFor(Mode::ehb),
                           optionsFor(Mode::ham6),
                           optionsFor(Mode::ham8),
                           optionsFor(Mode::sham),
                           optionsFor(Mode::indexed, 2, 12, Dither::floydSteinberg)};
    for (const Options& o : all) {
        SCOPED_TRACE(int(o.mode));
        const Conversion page = convert(one.view(), o);
        ASSERT_EQ(page.status, Status::ok);
        // No error at all would make the ratio infinite; an exact page is expected to report 99
        // instead.
        EXPECT_EQ(page.psnr, 99);
        EXPECT_EQ(page.meanDeltaE, 0);
    }
    // Two colours, a 12-bit palette of two: both exact.
    Picture two = flat(8, 2, Rgb{0, 0, 0});
    // 24 bytes are the first of the two rows, which turns white while the second stays black.
    for (size_t i = 0; i < 8 * 3; ++i) two.rgb[i] = 255;
    const Conversion page = convert(two.view(), optionsFor(Mode::indexed, 2, 12));
    EXPECT_EQ(page.psnr, 99);
    // A colour off the grid goes to its nearest grid colour on a 12-bit palette.
    const Conversion near =
        convert(flat(3, 3, Rgb{20, 100, 250}).view(), optionsFor(Mode::indexed, 2));
    ASSERT_EQ(near.status, Status::ok);
    // Looked up through a pixel's value because the place of the colour in the palette is not
    // promised. By channel, 20 is 3 from 17 and 14 from 34, 100 is 2 from 102, and 250 is 5 from
    // 255.
    EXPECT_EQ(near.palette[near.values[0]], (Rgb{17, 102, 255}));
}

TEST(ColourEngine, DitherMixesColoursWhereNoneIsNear) {
    // A grey ramp in two colours: a plain remap changes colour once a line, both dithers mix the
    // two all along the middle of the ramp.
    Picture ramp{64, 8, {}};
    for (int32_t y = 0; y < ramp.height; ++y)
        for (int32_t x = 0; x < ramp.width; ++x) {
            // Runs from 0 to 252 across the 64 pixels, the same on each line.
            const uint8_t v = uint8_t(4 * x);
            ramp.rgb.insert(ramp.rgb.end(), {v, v, v});
        }
    for (Mode mode : {Mode::indexed, Mode::ehb})
        for (Dither d : {Dither::none, Dither::floydSteinberg, Dither::ordered}) {
            SCOPED_TRACE(std::to_string(int(mode)) + " dither " + std::to_string(int(d)));
            const Conversion page = convert(ramp.view(), optionsFor(mode, 2, 24, d));
            ASSERT_EQ(page.status, Status::ok);
            int32_t changes = 0;
            // Values run on from line to line, so i % 64 == 0 is a line's first pixel; comparing
            // it with the end of the line before would count a change that no line contains.
            for (size_t i = 1; i < page.values.size(); ++i)
                if (i % 64 != 0 && page.values[i] != page.values[i - 1]) ++changes;
            // The bounds are totals for the page: at most 8 changes undithered, more than 32
            // dithered. Undithered EHB is held to neither, since its 64 entries let a plain remap
            // step through many greys.
            if (d == Dither::none && mode == Mode::indexed) {
                EXPECT_LE(changes, ramp.height);
            } else if (d != Dither::none) {
                EXPECT_GT(changes, 4 * ramp.height);
            }
        }
}

// Folds in one byte at a time by xor and multiply, so order matters as well as value; the unsigned
// product wraps by definition. Only values and palettes go in, which is why psnr is compared
// separately.
uint64_t hashOf(const Conversion& c) {
    uint64_t h = 1469598103934665603ull;
    const auto add = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (uint8_t v : c.values) add(v);
    for (const Rgb& p : c.palette) add(p.r), add(p.g), add(p.b);
    for (const Rgb& p : c.linePalettes) add(p.r), add(p.g), add(p.b);
    return h;
}

TEST(ColourEngine, SameInputAndOptionsGiveTheSameBytes) {
    const Picture p = gradient(29, 13);
    // The same pixels with rows 5 bytes apart more: the stride must not matter.
    Picture padded{p.width, p.height, {}};
    for (int32_t y = 0; y < p.height; ++y) {
        padded.rgb.insert(padded.rgb.end(), p.rgb.begin() + 3 * p.width * y,
                          p.rgb.begin() + 3 * p.width * (y + 1));
        // Nonzero filler: an engine that stepped by 3 * width would take these bytes for pixels
        // from the second line on.
        padded.rgb.insert(padded.rgb.end(), {1, 2, 3, 4, 5});
    }
    // Made after the loop, as an insert may move the buffer and leave an earlier pointer dangling.
    const ImageView paddedView{p.width, p.height, 3 * p.width + 5, padded.rgb.data()};
    for (Mode mode : {Mode::indexed, Mode::ehb, Mode::ham6, Mode::ham8, Mode::sham})
        for (Effort effort : {Effort::fast, Effort::standard}) {
            SCOPED_TRACE(std::to_string(int(mode)) + " effort " + std::to_string(int(effort)));
            Options o =
                optionsFor(mode, 17, 0, mode == Mode::ehb ? Dither::floydSteinberg : Dither::none);
            o.effort = effort;
            const Conversion first = convert(p.view(), o);
            const Conversion again = convert(p.view(), o);
            const Conversion strided = convert(paddedView, o);
            ASSERT_EQ(first.status, Status::ok);
            EXPECT_EQ(hashOf(first), hashOf(again));
            EXPECT_EQ(hashOf(first), hashOf(strided));
            EXPECT_EQ(first.psnr, again.psnr);
        }
}

// More effort never makes a HAM page worse on the error the engine minimises, seen here in its
// mean CIELAB difference on a picture where the search has room.
TEST(ColourEngine, HamSearchImprovesOnItsFirstPalette) {
    const Picture p = gradient(64, 24);
    for (Mode mode : {Mode::ham6, Mode::sham}) {
        const Conversion fast = convert(p.view(), optionsFor(mode));
        const Conversion standard =
            convert(p.view(), optionsFor(mode, 256, 0, Dither::none, Effort::standard));
        const Conversion best =
            convert(p.view(), optionsFor(mode, 256, 0, Dither::none, Effort::best));
        // The 2% slack is there because the search minimises its own error, not this mean, which
        // may rise slightly as that error falls. A fast page at 2.00 allows a standard one up to
        // 2.04.
        EXPECT_LE(standard.meanDeltaE, fast.meanDeltaE * 1.02) << int(mode);
        EXPECT_LE(best.meanDeltaE, standard.meanDeltaE * 1.02) << int(mode);
    }
}

struct Reports {
    std::vector<double> fractions;
    size_t stopAt = SIZE_MAX;  // calls answered true before the one that stops
};

// The context must point to a Reports that outlives the conversion. The call is stored before the
// answer is worked out, so the size already includes it: stopAt 0 refuses the first call, stopAt 2
// the third.
bool record(void* context, double fraction) {
    auto* r = static_cast<Reports*>(context);
    r->fractions.push_back(fraction);
    return r->fractions.size() <= r->stopAt;
}

TEST(ColourEngine, ProgressRisesToOneAndCanCancel) {
    const Picture p = gradient(40, 30);
    for (Mode mode : {Mode::indexed, Mode::ehb, Mode::ham6, Mode::ham8, Mode::sham}) {
        SCOPED_TRACE(int(mode));
        Reports all;
        const Conversion done = convert(p.view(), optionsFor(mode, 64), Progress{record, &all});
        ASSERT_EQ(done.status, Status::ok);
        ASSERT_GE(all.fractions.size(), 3u);
        // Equal neighbours are allowed; a fraction may repeat but not fall.
        for (size_t i = 1; i < all.fractions.size(); ++i)
            EXPECT_LE(all.fractions[i - 1], all.fractions[i]);
        EXPECT_GE(all.fractions.front(), 0);
        EXPECT_EQ(all.fractions.back(), 1);
        // Both stops lie inside the run just counted: with at least 3 reports, half the count is
        // below the total, so 3 reports give a stop at the second call.
        for (size_t stopAt : {size_t(0), all.fractions.size() / 2}) {
            Reports stopping;
            stopping.stopAt = stopAt;
            const Conversion stopped =
                convert(p.view(), optionsFor(mode, 64), Progress{record, &stopping});
            EXPECT_EQ(stopped.status, Status::cancelled) << "stopped at call " << stopAt;
            EXPECT_TRUE(stopped.values.empty());
            // One call more than were answered true: the refused one is recorded too, and must be
            // the last.
            EXPECT_EQ(stopping.fractions.size(), stopAt + 1) << "asked again after the stop";
        }
    }
}

}  // namespace
