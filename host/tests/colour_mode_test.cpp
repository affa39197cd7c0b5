// ilbm convert --mode: the pages the colour engine makes, run as a user runs the tool. Every mode
// written decodes, in our reader and in netpbm's ilbmtoppm, to exactly the pixels the engine
// reports as its result (the tool's --preview, itself checked against the engine run here on the
// same pixels), and in ffmpeg, imlib2 and SDL_image as far as each of them reads the mode; the
// display mode, planes, colour map and aspect are what the mode asks for; --fit keeps the
// picture's shape as the mode's pixels show it; pages go into multi-page files in every place;
// hostile options and inputs give a clear message or a correct page; Ctrl-C stops a long search
// and leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "colour/colour_engine.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"
#include "host/tests/tool_run.h"

namespace {

using tooltest::ilbm;
using tooltest::text;
using tooltest::ToolRun;
using Bytes = std::vector<uint8_t>;
using Json = nlohmann::json;
using peers::quote;

struct Picture {
    int width = 0, height = 0;
    Bytes rgb;
};

// A picture with what photographs have: smooth ramps of every hue, a sharp-edged disc, fine
// texture and a few saturated spots, so that every mode has choices to make.
Picture photoLike(int width, int height) {
    Picture p{width, height, {}};
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) % 9) - 4;
            int r = 255 * x / (width > 1 ? width - 1 : 1);
            int g = 255 * y / (height > 1 ? height - 1 : 1);
            int b = 128 + (x - y) * 2;
            const int dx = x - width / 2, dy = y - height / 3;
            if (dx * dx + dy * dy < width * height / 12) {
                r = 240;
                g = 200 - y;
                b = 40;
            }
            if ((x / 7 + y / 5) % 11 == 0) b = 255 - b;
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p.rgb.push_back(clamp(r + grain));
            p.rgb.push_back(clamp(g + grain));
            p.rgb.push_back(clamp(b - grain));
        }
    return p;
}

Picture oneColour(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Picture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

std::string writePpm(const std::string& stem, const Picture& picture) {
    const std::string header =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    file.insert(file.end(), picture.rgb.begin(), picture.rgb.end());
    const std::string path = testfiles::tempPath(stem);
    testfiles::writeFile(path, file);
    return path;
}

peers::Pnm readPnm(const std::string& path) {
    peers::Pnm pnm;
    EXPECT_TRUE(peers::parsePnm(testfiles::readFile(path), &pnm)) << path;
    return pnm;
}

// The first page of `path` (or page `page`) as `ilbm info --json` tells it.
Json pageInfo(const std::string& path, int page = 1) {
    const ToolRun run = ilbm("info --json " + quote(path));
    EXPECT_EQ(run.status, 0) << run.err;
    const Json file = Json::parse(run.out, nullptr, false);
    if (file.is_discarded() || !file.contains("pages") || int(file["pages"].size()) < page)
        return Json::object();
    return file["pages"][size_t(page - 1)];
}

// Our reader's pixels of page `page`, through the tool.
peers::Pnm ourDecode(const std::string& path, int page = 1) {
    const std::string ppm = path + ".ours.ppm";
    const ToolRun run = ilbm("convert " + quote(path) + " --page " + std::to_string(page) + " " +
                             quote(ppm) + " --force");
    EXPECT_EQ(run.status, 0) << run.err;
    peers::Pnm pnm = readPnm(ppm);
    testfiles::removeFile(ppm);
    return pnm;
}

// The engine run here on `picture` with the options the tool's words ask for.
std::vector<ilbmcolour::Rgb> engineResult(const Picture& picture,
                                          const ilbmcolour::Options& options) {
    ilbmcolour::ImageView view;
    view.width = picture.width;
    view.height = picture.height;
    view.stride = picture.width * 3;
    view.pixels = picture.rgb.data();
    const ilbmcolour::Conversion conversion = ilbmcolour::convert(view, options);
    EXPECT_EQ(conversion.status, ilbmcolour::Status::ok) << conversion.message;
    std::vector<ilbmcolour::Rgb> pixels;
    EXPECT_TRUE(ilbmcolour::decodeConversion(conversion, &pixels));
    return pixels;
}

Bytes samplesOf(const std::vector<ilbmcolour::Rgb>& pixels) {
    Bytes samples;
    for (const ilbmcolour::Rgb& p : pixels) samples.insert(samples.end(), {p.r, p.g, p.b});
    return samples;
}

struct ModeCase {
    const char* words;  // the tool's options
    ilbmcolour::Options engine;
    int planes;
    uint32_t displayMode;
    int mapColours;
    const char* modes;  // info's names, joined by '+'
    int xAspect, yAspect;
};

ilbmcolour::Options engineOptions(ilbmcolour::Mode mode, int colours, int paletteBits,
                                  ilbmcolour::Dither dither = ilbmcolour::Dither::none,
                                  ilbmcolour::Effort effort = ilbmcolour::Effort::standard,
                                  bool interlaced = false) {
    ilbmcolour::Options o;
    o.mode = mode;
    o.colours = colours;
    o.paletteBits = paletteBits;
    o.dither = dither;
    o.effort = effort;
    o.interlaced = interlaced;
    return o;
}

using ilbmcolour::Dither;
using ilbmcolour::Effort;
using ilbmcolour::Mode;

// Every mode and its defaults; the engine options are what the defaults of the tool's words
// are documented to be (12-bit palettes for HAM6, SHAM, EHB and up to 32 colours).
const ModeCase MODE_CASES[] = {
    {"--mode ham6", engineOptions(Mode::ham6, 0, 12), 6, 0x800, 16, "HAM6", 44, 52},
    {"--mode ham6 --effort fast --palette 24",
     engineOptions(Mode::ham6, 0, 24, Dither::none, Effort::fast), 6, 0x800, 16, "HAM6", 44, 52},
    {"--mode ham8", engineOptions(Mode::ham8, 0, 24), 8, 0x800, 64, "HAM8", 44, 52},
    {"--mode ham8 --resolution hires --interlace --palette 12", engineOptions(Mode::ham8, 0, 12), 8,
     0x8804, 64, "HAM8+hires+interlace", 22, 26},
    {"--mode sham", engineOptions(Mode::sham, 0, 12), 6, 0x800, 16, "HAM6+SHAM", 44, 52},
    {"--mode sham --effort fast --resolution hires",
     engineOptions(Mode::sham, 0, 12, Dither::none, Effort::fast), 6, 0x8800, 16, "HAM6+SHAM+hires",
     22, 52},
    // An interlaced SHAM page: each table serves a pair of lines.
    {"--mode sham --interlace",
     engineOptions(Mode::sham, 0, 12, Dither::none, Effort::standard, true), 6, 0x804, 16,
     "HAM6+SHAM+interlace", 44, 26},
    {"--mode ehb", engineOptions(Mode::ehb, 0, 12), 6, 0x80, 32, "EHB", 44, 52},
    {"--mode ehb --dither fs --resolution superhires",
     engineOptions(Mode::ehb, 0, 12, Dither::floydSteinberg), 6, 0xA0, 32, "EHB+super-hires", 11,
     52},
    {"--mode colours=2", engineOptions(Mode::indexed, 2, 12), 1, 0, 2, "", 44, 52},
    {"--mode colours=5 --dither ordered", engineOptions(Mode::indexed, 5, 12, Dither::ordered), 3,
     0, 5, "", 44, 52},
    {"--mode colours=32 --dither fs --interlace",
     engineOptions(Mode::indexed, 32, 12, Dither::floydSteinberg), 5, 0x4, 32, "interlace", 44, 26},
    {"--mode colours=33", engineOptions(Mode::indexed, 33, 24), 6, 0, 33, "", 44, 52},
    {"--mode colours=256 --palette 12 --effort best",
     engineOptions(Mode::indexed, 256, 12, Dither::none, Effort::best), 8, 0, 256, "", 44, 52},
};

std::string joined(const Json& names) {
    std::string all;
    for (const Json& name : names) all += (all.empty() ? "" : "+") + name.get<std::string>();
    return all;
}

class ColourModeTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_PEER("ilbmtoppm"); }
};

// Each mode, on a picture of odd width (rows padded) and one of a width of 16s: the page the
// tool writes says the mode (planes, CAMG, colour map, aspect), and decodes in our reader and
// in ilbmtoppm to exactly the engine's result, which the preview holds.
TEST_F(ColourModeTest, EveryModeDecodesInOurReaderAndIlbmtoppmToTheEnginesResult) {
    const Picture pictures[] = {photoLike(61, 37), photoLike(64, 24)};
    for (const Picture& picture : pictures) {
        const std::string input = writePpm("colour-in.ppm", picture);
        for (const ModeCase& c : MODE_CASES) {
            SCOPED_TRACE(std::string(c.words) + " on " + std::to_string(picture.width) + " x " +
                         std::to_string(picture.height));
            const std::string out = testfiles::tempPath("colour-out.iff");
            const std::string preview = out + ".preview.ppm";
            const ToolRun run = ilbm("convert " + quote(input) + " " + quote(out) + " " + c.words +
                                     " --preview " + quote(preview) + " --force");
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");  // no progress line without a terminal

            const peers::Pnm shown = readPnm(preview);
            ASSERT_EQ(shown.width, picture.width);
            ASSERT_EQ(shown.height, picture.height);
            EXPECT_EQ(shown.samples, samplesOf(engineResult(picture, c.engine)))
                << "the preview is not the engine's result";

            const Json page = pageInfo(out);
            EXPECT_EQ(page.value("planes", -1), c.planes);
            EXPECT_EQ(page.value("displayModes", Json()), Json(c.displayMode));
            EXPECT_EQ(page.value("mapColours", Json()), Json(c.mapColours));
            EXPECT_EQ(joined(page.value("modes", Json::array())), c.modes);
            EXPECT_EQ(page.value("aspect", Json()), Json::array({c.xAspect, c.yAspect}));

            const peers::Pnm ours = ourDecode(out);
            EXPECT_EQ(ours.samples, shown.samples) << "our reader";
            peers::Pnm theirs;
            ASSERT_TRUE(peers::ilbmToRgb(out, &theirs));
            EXPECT_EQ(theirs.width, picture.width);
            EXPECT_EQ(theirs.samples, shown.samples) << "ilbmtoppm";
            testfiles::removeFile(preview);
            testfiles::removeFile(out);
        }
        testfiles::removeFile(input);
    }
}

// A decoder's pixels of `path` as a PPM on its standard output, or ffmpeg's raw RGB.
bool peerDecode(const std::string& peer, const std::string& path, int width, int height,
                Bytes* rgb) {
    if (peer == "ffmpeg") return peers::ffmpegToRgb(path, width, height, rgb);
    const std::string ppm = path + ".peer.ppm";
    const bool ran = peers::run(quote(peer) + " " + quote(path) + " 2>/dev/null", ppm) == 0;
    peers::Pnm pnm;
    const bool parsed = ran && peers::parsePnm(testfiles::readFile(ppm), &pnm) &&
                        pnm.width == width && pnm.height == height && pnm.channels == 3;
    testfiles::removeFile(ppm);
    if (parsed) *rgb = pnm.samples;
    return parsed;
}

// ffmpeg, imlib2 and SDL_image read what they know of each mode. Indexed and extra half-brite
// pages decode to exactly the engine's result. Hold-and-modify pages leave them to fill a
// component's low bits after a modify (imlib2 repeats the nibble, as a 12-bit display shows
// it; SDL_image fills them otherwise), so there the high bits, 4 (HAM6, SHAM) or 6 (HAM8), are
// exact, ffmpeg's too, which starts a HAM row from base colour 0 where our reader starts from
// black (the engine begins every row with a base colour). Neither ffmpeg nor SDL_image reads
// SHAM's line tables, imlib2 takes a table a line on an interlaced page too (where our reader
// and ilbmtoppm take each for two lines), and imlib2 refuses a page whose colour map is
// shorter than its planes hold (5 colours on 3 planes): those are skipped, saying so.
TEST_F(ColourModeTest, FfmpegImlib2AndSdlImageReadTheModesTheyKnow) {
    struct Peer {
        const char* name;
        std::string program;  // empty: not here
        bool readsSham;
        bool readsInterlacedSham;  // a table for each pair of lines
        bool readsShortMaps;       // a colour map of fewer than 2^planes colours
    };
    const Peer decoders[] = {
        {"ffmpeg", peers::available("ffmpeg") ? "ffmpeg" : "", false, false, true},
#if defined(ILBM_IMLIB2_PEER)
        {"imlib2", ILBM_IMLIB2_PEER, true, false, false},
#else
        {"imlib2", "", true, false, false},
#endif
#if defined(ILBM_SDL_IMAGE_PEER)
        {"SDL_image", ILBM_SDL_IMAGE_PEER, false, false, true},
#else
        {"SDL_image", "", false, false, true},
#endif
    };
    for (const Peer& peer : decoders)
        if (peer.program.empty())
            std::cout << "[ SKIPPED  ] " << peer.name
                      << " is not available (Debian packages ffmpeg, libimlib2-dev, "
                         "libsdl2-image-dev)\n";
    // SDL_image shows a plane row's padding to 16 pixels as columns: a width of 16s.
    const Picture picture = photoLike(64, 24);
    const std::string input = writePpm("colour-peer-in.ppm", picture);
    for (const ModeCase& c : MODE_CASES) {
        SCOPED_TRACE(c.words);
        const std::string out = testfiles::tempPath("colour-peer.iff");
        const std::string preview = out + ".preview.ppm";
        ASSERT_EQ(ilbm("convert " + quote(input) + " " + quote(out) + " " + c.words +
                       " --preview " + quote(preview) + " --force")
                      .status,
                  0);
        const Bytes shown = readPnm(preview).samples;
        const bool ham = c.engine.mode == Mode::ham6 || c.engine.mode == Mode::ham8 ||
                         c.engine.mode == Mode::sham;
        const int lowBits = c.engine.mode == Mode::ham8 ? 2 : 4;
        for (const Peer& peer : decoders) {
            if (peer.program.empty()) continue;
            if (c.engine.mode == Mode::sham && !peer.readsSham) {
                std::cout << "[ SKIPPED  ] " << peer.name << " on " << c.words
                          << ": does not read SHAM line tables\n";
                continue;
            }
            if (c.engine.mode == Mode::sham && c.engine.interlaced && !peer.readsInterlacedSham) {
                std::cout << "[ SKIPPED  ] " << peer.name << " on " << c.words
                          << ": takes a SHAM table a line on an interlaced page\n";
                continue;
            }
            if (c.mapColours < (1 << c.planes) && c.engine.mode == Mode::indexed &&
                !peer.readsShortMaps) {
                std::cout << "[ SKIPPED  ] " << peer.name << " on " << c.words
                          << ": refuses a colour map of fewer than 2^planes colours\n";
                continue;
            }
            Bytes rgb;
            ASSERT_TRUE(peerDecode(peer.program, out, picture.width, picture.height, &rgb))
                << peer.name;
            ASSERT_EQ(rgb.size(), shown.size()) << peer.name;
            if (!ham) {
                EXPECT_EQ(rgb, shown) << peer.name;
                continue;
            }
            size_t differing = 0;
            for (size_t i = 0; i < rgb.size(); ++i)
                differing += (rgb[i] >> lowBits) != (shown[i] >> lowBits);
            EXPECT_EQ(differing, 0u) << peer.name << ": samples whose high bits differ";
        }
        testfiles::removeFile(preview);
        testfiles::removeFile(out);
    }
    testfiles::removeFile(input);
}

// --fit scales a 4:3 picture into the size given, in the mode's pixels, keeping the shape the
// display shows: a lores pixel is 44 wide and 52 high, hires halves the width, super-hires
// quarters it, interlace halves the height; a picture smaller than the size grows to it.
TEST_F(ColourModeTest, FitKeepsThePicturesShapeInTheModesPixels) {
    const struct {
        int width, height;
        const char* words;
        int fittedWidth, fittedHeight, xAspect, yAspect;
        uint32_t displayMode;
    } cases[] = {
        {400, 300, "--fit 320x256", 320, 203, 44, 52, 0x800},
        {400, 300, "--fit 320x256 --resolution hires", 320, 102, 22, 52, 0x8800},
        {400, 300, "--fit 320x256 --resolution superhires", 320, 51, 11, 52, 0x820},
        {400, 300, "--fit 640x512 --resolution hires --interlace", 640, 406, 22, 26, 0x8804},
        {400, 300, "--fit 320x256 --interlace", 202, 256, 44, 26, 0x804},
        {40, 30, "--fit 320x256", 320, 203, 44, 52, 0x800},    // grows
        {300, 3000, "--fit 320x256", 30, 256, 44, 52, 0x800},  // tall: the height rules
        {3000, 2, "--fit 320x256", 320, 1, 44, 52, 0x800},     // thinner than a line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " " + c.words);
        const std::string input = writePpm("colour-fit.ppm", photoLike(c.width, c.height));
        const std::string out = testfiles::tempPath("colour-fit.iff");
        const std::string preview = out + ".preview.ppm";
        const ToolRun run =
            ilbm("convert " + quote(input) + " " + quote(out) + " --mode ham6 --effort fast " +
                 c.words + " --preview " + quote(preview) + " --force");
        ASSERT_EQ(run.status, 0) << run.err;
        const Json page = pageInfo(out);
        EXPECT_EQ(page.value("width", 0), c.fittedWidth);
        EXPECT_EQ(page.value("height", 0), c.fittedHeight);
        EXPECT_EQ(page.value("aspect", Json()), Json::array({c.xAspect, c.yAspect}));
        EXPECT_EQ(page.value("displayModes", Json()), Json(c.displayMode));
        const peers::Pnm shown = readPnm(preview);
        EXPECT_EQ(ourDecode(out).samples, shown.samples);
        peers::Pnm theirs;
        ASSERT_TRUE(peers::ilbmToRgb(out, &theirs));
        EXPECT_EQ(theirs.samples, shown.samples);
        testfiles::removeFile(input);
        testfiles::removeFile(preview);
        testfiles::removeFile(out);
    }
}

// Pages of every mode go into a multi-page file at its end, before a page and in a page's
// place; the pages around them stay as they were, and an ILBM page given as input is converted
// too (page 2 of a file of three, say).
TEST_F(ColourModeTest, ModePagesAreAppendedInsertedAndReplacedInMultiPageFiles) {
    const Picture picture = photoLike(48, 20);
    const std::string input = writePpm("colour-pages-in.ppm", picture);
    const std::string file = testfiles::tempPath("colour-pages.iff");
    const std::string p1 = file + ".1.ppm", p2 = file + ".2.ppm", p3 = file + ".3.ppm",
                      p4 = file + ".4.ppm";
    testfiles::removeFile(file);
    auto convert = [&](const std::string& words) {
        const ToolRun run = ilbm("convert " + quote(input) + " " + quote(file) + " " + words);
        EXPECT_EQ(run.status, 0) << words << ": " << run.err;
    };
    convert("--mode colours=4 --preview " + quote(p1));                       // [c4]
    convert("--append --mode ham6 --preview " + quote(p2));                   // [c4, ham6]
    convert("--insert 1 --mode ehb --preview " + quote(p3));                  // [ehb, c4, ham6]
    convert("--replace 2 --mode sham --effort fast --preview " + quote(p4));  // [ehb, sham, ham6]
    const ToolRun pages = ilbm("info --json " + quote(file));
    const Json info = Json::parse(pages.out, nullptr, false);
    ASSERT_FALSE(info.is_discarded()) << pages.err;
    EXPECT_EQ(info.value("format", ""), "multi-page");
    ASSERT_EQ(info.value("pageCount", 0), 3);
    const char* modes[] = {"EHB", "HAM6+SHAM", "HAM6"};
    const std::string previews[] = {p3, p4, p2};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(joined(info["pages"][size_t(page - 1)]["modes"]), modes[page - 1]);
        EXPECT_EQ(ourDecode(file, page).samples, readPnm(previews[page - 1]).samples);
    }

    // An ILBM page as input: decoded, then converted like any picture.
    const std::string again = testfiles::tempPath("colour-pages-again.iff");
    const std::string p5 = again + ".preview.ppm";
    const ToolRun run = ilbm("convert " + quote(file) + " --page 3 " + quote(again) +
                             " --mode colours=8 --preview " + quote(p5) + " --force");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pageInfo(again).value("planes", 0), 3);
    EXPECT_EQ(ourDecode(again).samples, readPnm(p5).samples);
    for (const std::string& path : {input, file, p1, p2, p3, p4, again, p5})
        testfiles::removeFile(path);
}

// Options out of their lists and combinations that make no page are usage errors (exit 2)
// with a sentence that names the option; pictures at the edges of what a page or the engine
// takes give a correct page or a clear message, never a crash.
TEST_F(ColourModeTest, HostileOptionsAndPicturesGiveAMessageOrACorrectPage) {
    const std::string photo = writePpm("colour-hostile.ppm", photoLike(20, 10));
    const std::string out = testfiles::tempPath("colour-hostile.iff");
    const struct {
        const char* words;
        int status;
        const char* message;  // in the error stream
    } usage[] = {
        {"--mode colours=0", 2, "--mode takes ham6, ham8, sham, ehb or colours=N"},
        {"--mode colours=1", 2, "with N from 2 to 256"},
        {"--mode colours=257", 2, "with N from 2 to 256"},
        {"--mode colours=", 2, "--mode takes"},
        {"--mode ham7", 2, "--mode takes"},
        {"--mode ham6 --fit 0x0", 2, "--fit takes WIDTHxHEIGHT"},
        {"--mode ham6 --fit 320", 2, "--fit takes WIDTHxHEIGHT"},
        {"--mode ham6 --fit 32768x10", 2, "each from 1 to 32767"},
        {"--mode ham6 --fit -3x5", 2, "--fit takes"},
        {"--mode ham6 --dither fs", 2, "--dither goes with --mode ehb and colours=N"},
        {"--mode sham --dither ordered", 2, "a hold-and-modify page is not dithered"},
        {"--mode colours=8 --dither spiral", 2, "--dither takes none, fs or ordered"},
        {"--mode sham --palette 24", 2, "--mode sham takes --palette 12 only"},
        {"--mode ham6 --palette 16", 2, "--palette takes 12 or 24"},
        {"--mode ham6 --effort max", 2, "--effort takes fast, default or best"},
        {"--mode ham6 --resolution ultra", 2, "--resolution takes lores, hires or superhires"},
        {"--mode ham6 --bits 4", 2, "give only one of --bits and --mode"},
        {"--dither fs", 2, "go with --mode"},
        {"--fit 320x256", 2, "go with --mode"},
        {"--interlace", 2, "go with --mode"},
        {"--mode ham6 --preview -", 2, "--preview takes the name of a PPM file"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(c.words);
        testfiles::removeFile(out);
        const ToolRun run =
            ilbm("convert " + quote(photo) + " " + quote(out) + " " + c.words + " --force");
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(testfiles::fileExists(out));
    }
    {
        const ToolRun run =
            ilbm("convert " + quote(photo) + " " + quote(out + ".png") + " --mode ham6 --force");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("go with an ILBM output"), std::string::npos) << run.err;
    }

    // Pictures: each mode on each, a page that decodes to the preview, or the message.
    const struct {
        const char* name;
        Picture picture;
        const char* words;
        const char* message;  // null: a correct page
    } pictures[] = {
        {"1 x 1", photoLike(1, 1), "", nullptr},
        {"one colour", oneColour(33, 7, 200, 30, 90), "", nullptr},
        {"black", oneColour(16, 3, 0, 0, 0), "", nullptr},
        {"65535 x 2", photoLike(65535, 2), "", "ILBM pages hold at most 64000"},
        {"65535 x 2 fitted", photoLike(65535, 2), "--fit 320x256", nullptr},
        {"40000 x 1", photoLike(40000, 1), "", "larger than the engine takes"},
        {"1 x 1 fitted to 32767 x 32767", photoLike(1, 1), "--fit 32767x32767",
         "more than the colour engine takes"},
    };
    const char* modes[] = {"ham6", "ham8", "sham", "ehb", "colours=2", "colours=256"};
    for (const auto& c : pictures) {
        const std::string input = writePpm("colour-hostile-in.ppm", c.picture);
        for (const char* mode : modes) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode);
            testfiles::removeFile(out);
            const std::string preview = out + ".preview.ppm";
            const ToolRun run =
                ilbm("convert " + quote(input) + " " + quote(out) + " --mode " + mode +
                     " --effort fast " + c.words + " --preview " + quote(preview) + " --force");
            if (c.message != nullptr) {
                EXPECT_EQ(run.status, 1) << run.err;
                EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
                EXPECT_FALSE(testfiles::fileExists(out));
                continue;
            }
            ASSERT_EQ(run.status, 0) << run.err;
            const Bytes shown = readPnm(preview).samples;
            EXPECT_EQ(ourDecode(out).samples, shown);
            peers::Pnm theirs;
            ASSERT_TRUE(peers::ilbmToRgb(out, &theirs));
            EXPECT_EQ(theirs.samples, shown);
            testfiles::removeFile(preview);
        }
        testfiles::removeFile(input);
    }
    testfiles::removeFile(photo);
    testfiles::removeFile(out);
}

// Starts the tool with `arguments` (already quoted) in the background; its pid.
pid_t startInBackground(const std::string& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string line =
            "exec " + quote(ILBM_TOOL) + " " + arguments + " </dev/null >/dev/null 2>/dev/null";
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int exitStatusOf(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files in `folder` whose names hold `name` (an output, and the tool's temporaries beside
// it).
size_t leftovers(const std::string& folder, const std::string& name) {
    const std::string listing = testfiles::tempPath("colour-listing");
    peers::run("ls -a " + quote(folder), listing);
    const std::string names = text(testfiles::readFile(listing));
    testfiles::removeFile(listing);
    size_t count = 0;
    for (size_t at = names.find(name); at != std::string::npos; at = names.find(name, at + 1))
        ++count;
    return count;
}

// Ctrl-C during a long search (the best effort on a 320 x 256 picture) ends the run with 130
// and leaves no output and no temporary file; during an edit in place, where the signal waits
// for the edit, the search stops at its next progress report and the file stays as it was.
TEST_F(ColourModeTest, CtrlCDuringASearchStopsItAndLeavesNothingBehind) {
    const std::string folder = testfiles::tempPath("colour-interrupt");
    testfiles::makeDir(folder);
    const std::string input = writePpm("colour-interrupt-in.ppm", photoLike(320, 256));
    const std::string out = folder + "/interrupted.iff";
    testfiles::removeFile(out);
    {
        const pid_t pid = startInBackground("convert " + quote(input) + " " + quote(out) +
                                            " --mode ham6 --effort best");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(pid, SIGINT);
        EXPECT_EQ(exitStatusOf(pid), 130);
        EXPECT_FALSE(testfiles::fileExists(out));
        EXPECT_EQ(leftovers(folder, "interrupted"), 0u);
    }
    {
        const std::string small = writePpm("colour-interrupt-small.ppm", photoLike(16, 4));
        ASSERT_EQ(ilbm("convert " + quote(small) + " " + quote(out) + " --mode colours=4").status,
                  0);
        const Bytes before = testfiles::readFile(out);
        const pid_t pid = startInBackground("convert " + quote(input) + " " + quote(out) +
                                            " --append --in-place --mode ham6 --effort best");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(pid, SIGINT);
        EXPECT_EQ(exitStatusOf(pid), 130);
        // Had the search run to its end, the page would be in: the file as it was shows that
        // the search stopped, and that nothing was written before it.
        EXPECT_EQ(testfiles::readFile(out), before);
        EXPECT_EQ(leftovers(folder, "interrupted"), 1u);  // the file itself
        testfiles::removeFile(small);
    }
    testfiles::removeFile(out);
    testfiles::removeFile(input);
}

// On a terminal the search shows a progress line on the error stream, and the quality it
// reached; the line is cleared before the tool ends.
TEST_F(ColourModeTest, ATerminalShowsTheSearchsProgressAndQuality) {
    SKIP_WITHOUT_PEER("script");
    const std::string input = writePpm("colour-tty-in.ppm", photoLike(64, 40));
    const std::string out = testfiles::tempPath("colour-tty.iff");
    const std::string typescript = testfiles::tempPath("colour-tty.txt");
    // script gives the tool a terminal; its standard output is the terminal's record.
    const std::string command =
        quote(ILBM_TOOL) + " convert " + quote(input) + " " + quote(out) + " --mode ham6 --force";
    ASSERT_EQ(peers::run("script -q -e -c " + quote(command) + " /dev/null", typescript), 0);
    const std::string seen = text(testfiles::readFile(typescript));
    EXPECT_NE(seen.find(input + ": HAM6 "), std::string::npos) << seen;
    EXPECT_NE(seen.find("%"), std::string::npos) << seen;
    EXPECT_NE(seen.find("dB PSNR"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\033[K"), std::string::npos) << seen;
    for (const std::string& path : {input, out, typescript}) testfiles::removeFile(path);
}

}  // namespace
