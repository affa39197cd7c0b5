// The ilbm tool driven as a user drives it: command lines, exit statuses, messages, and the
// files it writes, read back with netpbm where the pixels matter. The tool checks its own
// kernel books after every call and fails when anything leaked, so every run here checks that
// too.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"
#include "host/tests/tool_run.h"

namespace {

using tooltest::ilbm;
using tooltest::text;
using tooltest::ToolRun;
using Bytes = std::vector<uint8_t>;
using peers::quote;

// A PPM of `width` x `height` whose pixels take the colours in turn, row by row.
Bytes makePpm(int width, int height, const std::vector<uint32_t>& colours) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colours[size_t(x + width * y) % colours.size()];
            ppm.push_back(uint8_t(rgb >> 16));
            ppm.push_back(uint8_t(rgb >> 8));
            ppm.push_back(uint8_t(rgb));
        }
    return ppm;
}

// `count` distinct colours, none of them grey (so netpbm writes a palette PNG for them).
std::vector<uint32_t> distinctColours(size_t count) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; colours.size() < count; ++i) {
        const uint32_t rgb = (i * 0x9E3779u + 0x102030u) & 0xFFFFFFu;
        const uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
        if (r == g && g == b) continue;
        bool seen = false;
        for (uint32_t c : colours) seen = seen || c == rgb;
        if (!seen) colours.push_back(rgb);
    }
    return colours;
}

std::string writeTemp(const std::string& stem, const Bytes& bytes) {
    const std::string path = testfiles::tempPath(stem);
    testfiles::writeFile(path, bytes);
    return path;
}

// A path's file name without its extension.
std::string stemOf(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

// The pixels of an image file as netpbm reads them (pngtopam for PNG, as RGB even where
// pngtopam finds only greys).
peers::Pnm pixelsOf(const std::string& path) {
    peers::Pnm pnm;
    Bytes bytes = testfiles::readFile(path);
    if (bytes.size() > 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
        const std::string ppm = testfiles::tempPath("read.ppm");
        EXPECT_EQ(peers::run("pngtopam " + quote(path) + " | ppmtoppm", ppm), 0) << path;
        bytes = testfiles::readFile(ppm);
        testfiles::removeFile(ppm);
    }
    EXPECT_TRUE(peers::parsePnm(bytes, &pnm)) << path;
    return pnm;
}

// The colour type byte of a PNG's header (3 = palette, 2 = RGB).
int pngColourType(const std::string& path) {
    const Bytes png = testfiles::readFile(path);
    return png.size() > 25 ? png[25] : -1;
}

void expectSamePixels(const std::string& expected, const std::string& actual) {
    const peers::Pnm a = pixelsOf(expected), b = pixelsOf(actual);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.channels, 3);
    ASSERT_EQ(b.channels, 3);
    EXPECT_TRUE(a.samples == b.samples) << expected << " and " << actual << " differ";
}

class IlbmToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PEER("pnmtopng");
        SKIP_WITHOUT_PEER("pngtopam");
    }

    // A PNG made by netpbm from a PPM of the given colours.
    std::string pngOf(int width, int height, const std::vector<uint32_t>& colours) {
        const std::string ppm = writeTemp("in.ppm", makePpm(width, height, colours));
        const std::string png = testfiles::tempPath("in.png");
        EXPECT_EQ(peers::run("pnmtopng " + quote(ppm), png), 0);
        return png;
    }
};

// --- Usage -----------------------------------------------------------------------------------

TEST(IlbmToolUsage, WrongUsageExitsWithTwoAndSaysWhat) {
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"", "usage: ilbm"},
        {"frobnicate", "no command 'frobnicate'"},
        {"info", "no file given"},
        {"info a.iff --page 0", "is not a page number"},
        {"info a.iff --colour", "unknown option --colour"},
        {"convert a.iff", "give an input and an output file"},
        {"convert a.iff b.png c.png", "many inputs need --to KIND and --out DIR"},
        {"convert a.iff b.xyz", "cannot tell the kind of b.xyz"},
        {"convert a.png b.iff --bits 9", "--bits takes a number from 1 to 8, or 24"},
        {"convert a.png b.iff --append --insert 2", "only one of --append"},
        {"convert a.iff b.png --bits 4", "go with an ILBM output"},
        {"convert a.iff b.iff c.iff --out d", "--out DIR needs --to KIND"},
        {"convert a.iff -", "standard output needs --to KIND"},
        {"convert a.png - --to iff --append", "edit a file, not standard output"},
        {"convert - b.iff --to png --out d", "standard input (-) goes with a single conversion"},
        {"convert a.iff --to bmp --out d", "--to takes png, gif"},
        {"convert a.iff b.iff --to png --out d -j 0", "-j takes a number"},
        {"convert a/x.iff b/x.iff --to png --out d", "both be written to d/x.png"},
        {"pages", "give exactly one file"},
        {"delete a.iff", "give a file and a page number"},
        {"delete a.iff two", "'two' is not a page number"},
        {"help nothing", "no command 'nothing'"},
        {"help info convert", "give one command, or none"},
    };
    for (const auto& c : cases) {
        const ToolRun run = ilbm(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    }
}

TEST(IlbmToolUsage, EveryCommandHasHelp) {
    for (const char* command : {"info", "convert", "pages", "delete", "help"}) {
        const ToolRun run = ilbm(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("usage: ilbm ") + command, 0), 0u) << run.out;
        EXPECT_EQ(ilbm(std::string("help ") + command).out, run.out);
    }
    const ToolRun tool = ilbm("--help");
    EXPECT_EQ(tool.status, 0);
    EXPECT_NE(tool.out.find("convert IN OUT"), std::string::npos);
    const ToolRun version = ilbm("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("ilbm ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos) << version.out;
}

TEST(IlbmToolUsage, ModuleThatCannotBeLoadedIsNamed) {
    const std::string missing = testfiles::tempPath("no-such-module.so");
    const ToolRun run = ilbm("info x.iff --module " + quote(missing));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ilbm: " + missing + ": cannot load the filter module: ", 0), 0u)
        << run.err;
}

// --- ILBM to PNG, PPM and PAM ----------------------------------------------------------------

// A one-plane uncompressed page of `width` x `height` whose pixels are all index `index`, with
// the colour map {0x102030, 0xC08040}.
Bytes onePlanePage(uint16_t width, uint16_t height, int index) {
    iff::BitmapHeader header;
    header.width = width;
    header.height = height;
    header.planes = 1;
    const size_t rowBytes = 2 * ((size_t(width) + 15) / 16);
    const Bytes body(rowBytes * height, uint8_t(index ? 0xFF : 0x00));
    const std::vector<uint32_t> colours = {0x102030, 0xC08040};
    return iff::ilbmPage(header, body, &colours);
}

// Three pages 16, 32 and 48 pixels wide and 2, 3 and 4 rows high; page 2 is all colour 1.
Bytes threePages() {
    return iff::catFile({onePlanePage(16, 2, 0), onePlanePage(32, 3, 1), onePlanePage(48, 4, 0)});
}

TEST_F(IlbmToolTest, InfoAndPagesDescribeEveryPage) {
    const std::string file = writeTemp("three.iff", threePages());
    const ToolRun info = ilbm("info " + quote(file));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("multi-page ILBM file, 3 pages"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("page 2: 32 x 3, 1 bit per pixel, colour-mapped"), std::string::npos)
        << info.out;

    const ToolRun json = ilbm("info --json --page 3 " + quote(file));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"pageCount\":3,\"pages\":[{\"page\":3,\"width\":48,\"height\":4,"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(json.out.find("\"page\":1"), std::string::npos) << json.out;

    const ToolRun pages = ilbm("pages " + quote(file));
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_NE(pages.out.find("   2  32 x 3 "), std::string::npos) << pages.out;
    EXPECT_EQ(std::count(pages.out.begin(), pages.out.end(), '\n'), 3);
}

// An uncompressed page of `planes` planes, all pixels 0, with `colours` map entries, the
// display modes `camg` and the masking `masking` (transparent colour `transparent`).
Bytes describedPage(uint8_t planes, size_t colours, uint32_t camg, uint8_t masking = 0,
                    uint16_t transparent = 0) {
    iff::BitmapHeader header = iff::header(16, 3, planes, 0, masking);
    const std::vector<uint32_t> map(colours, 0x405060);
    Bytes page = iff::ilbmPage(header, Bytes(size_t(2) * planes * 3, 0), &map, &camg);
    const size_t transparentAt = 12 + 8 + 12;  // the group, the chunk header, the field
    page[transparentAt] = uint8_t(transparent >> 8);
    page[transparentAt + 1] = uint8_t(transparent);
    return page;
}

// info tells each page's planes, masking, display modes and colour map as well as what the
// module delivers; --json is valid JSON for a file name that is not UTF-8, and gives its bytes.
TEST_F(IlbmToolTest, InfoTellsPlanesMasksModesAndMapOfEveryPage) {
    SKIP_WITHOUT_PEER("python3");
    const std::string file = testfiles::tempPath("caf\xe9-pages.iff");  // Latin-1
    testfiles::writeFile(
        file, iff::catFile({describedPage(2, 4, 0x8004, 2, 3), describedPage(6, 16, 0x800),
                            describedPage(6, 32, 0x80)}));
    const ToolRun info = ilbm("info " + quote(file));
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* says : {"page 1: 16 x 3, 2 bits per pixel, colour-mapped, No Compression; "
                             "2 planes hires interlace, transparent colour 3, 4 colours in the "
                             "map, aspect 1:1, delivered as 2-bit indices",
                             "page 2: 16 x 3, 24 bits per pixel, true colour",
                             "6 planes HAM6, no mask, 16 colours in the map",
                             "delivered as 24-bit RGB", "6 planes EHB, no mask, 32 colours"})
        EXPECT_NE(info.out.find(says), std::string::npos) << says << "\n" << info.out;

    const std::string json = testfiles::tempPath("info.json");
    ASSERT_EQ(peers::run(quote(ILBM_TOOL) + " info --json " + quote(file), json), 0);
    const std::string script = writeTemp("read.py", [] {
        const std::string code =
            "import json, os, sys\n"
            "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "print(bytes.fromhex(d['fileBytes']) == os.fsencode(sys.argv[2]), d['format'],\n"
            "      d['pageCount'])\n"
            "for p in d['pages']:\n"
            "    print(p['page'], p['planes'], p['masking'], p['transparentColour'],\n"
            "          p['displayModes'], '+'.join(p['modes']), p['mapColours'], p['aspect'],\n"
            "          p['bitsPerPixel'], p['delivered'])\n";
        return Bytes(code.begin(), code.end());
    }());
    const std::string parsed = testfiles::tempPath("parsed.txt");
    ASSERT_EQ(
        peers::run("python3 " + quote(script) + " " + quote(json) + " " + quote(file), parsed), 0);
    EXPECT_EQ(text(testfiles::readFile(parsed)),
              "True multi-page 3\n"
              "1 2 transparent colour 3 32772 hires+interlace 4 [1, 1] 2 indices\n"
              "2 6 none None 2048 HAM6 16 [1, 1] 24 rgb\n"
              "3 6 none None 128 EHB 32 [1, 1] 6 indices\n");
}

// A DEEP page: info names its pixel elements, and it converts to a true-colour PNG of its red,
// green and blue (the alpha element left out), run-length groups crossing its rows.
TEST_F(IlbmToolTest, DeepPageIsDescribedByItsElementsAndConvertsToRgb) {
    using iff::operator+;
    Bytes elements = iff::be32(4);
    for (uint32_t type : {3u, 2u, 1u, 4u}) elements = elements + iff::be16(type) + iff::be16(8);
    // Blue, green, red, alpha: a literal pixel, then a run of 7 into the second row.
    const Bytes body = {0, 10, 20, 30, 99, 0xFA, 200, 100, 50, 7};
    const std::string file = writeTemp(
        "deep.iff",
        iff::group("FORM", "DEEP",
                   iff::chunk("DGBL", iff::be16(4) + iff::be16(2) + iff::be16(1) + Bytes{1, 1}) +
                       iff::chunk("DPEL", elements) + iff::chunk("DBOD", body)));
    const ToolRun info = ilbm("info " + quote(file));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("4 x 2, 24 bits per pixel, true colour, Run Length; chunky pixels of "
                            "32 bits (blue, green, red, alpha), no mask, no colour map, aspect "
                            "1:1, delivered as 24-bit RGB"),
              std::string::npos)
        << info.out;
    const std::string png = testfiles::tempPath("deep.png");
    const ToolRun run = ilbm("convert " + quote(file) + " " + quote(png));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngColourType(png), 2);
    const peers::Pnm pixels = pixelsOf(png);
    ASSERT_EQ(pixels.width, 4);
    ASSERT_EQ(pixels.height, 2);
    Bytes expected = {30, 20, 10};
    for (int i = 0; i < 7; ++i) expected = expected + Bytes{50, 100, 200};
    EXPECT_EQ(pixels.samples, expected);
}

TEST_F(IlbmToolTest, ChosenPageBecomesAPalettePng) {
    const std::string file = writeTemp("three.iff", threePages());
    const std::string png = testfiles::tempPath("page2.png");
    const ToolRun run = ilbm("convert " + quote(file) + " " + quote(png) + " --page 2");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngColourType(png), 3);
    const peers::Pnm pixels = pixelsOf(png);
    ASSERT_EQ(pixels.width, 32);
    ASSERT_EQ(pixels.height, 3);
    for (size_t i = 0; i < pixels.samples.size(); i += 3) {
        ASSERT_EQ(pixels.samples[i] << 16 | pixels.samples[i + 1] << 8 | pixels.samples[i + 2],
                  0xC08040)
            << "pixel " << i / 3;
    }
}

// A HAM6 file written by netpbm decodes to what netpbm decodes, through PNG, PPM and PAM alike.
TEST_F(IlbmToolTest, HoldAndModifyMatchesNetpbm) {
    SKIP_WITHOUT_PEER("ppmtoilbm");
    SKIP_WITHOUT_PEER("ilbmtoppm");
    const std::string ppm = writeTemp("ham.ppm", makePpm(37, 11, distinctColours(300)));
    const std::string ham = testfiles::tempPath("ham.iff");
    const std::string expected = testfiles::tempPath("ham-netpbm.ppm");
    ASSERT_EQ(peers::run("ppmtoilbm -ham6 " + quote(ppm), ham), 0);
    ASSERT_EQ(peers::run("ilbmtoppm " + quote(ham), expected), 0);
    for (const char* extension : {".png", ".ppm", ".pam"}) {
        const std::string out = testfiles::tempPath(std::string("ham") + extension);
        const ToolRun run = ilbm("convert " + quote(ham) + " " + quote(out));
        ASSERT_EQ(run.status, 0) << run.err;
        if (std::string(extension) == ".png") {
            EXPECT_EQ(pngColourType(out), 2);
        }
        if (std::string(extension) == ".pam") {
            const std::string asPpm = testfiles::tempPath("ham-from-pam.ppm");
            ASSERT_EQ(peers::run("pamtopnm " + quote(out), asPpm), 0);
            expectSamePixels(expected, asPpm);
        } else {
            expectSamePixels(expected, out);
        }
    }
}

// Runs a shell pipeline; its standard output goes to `out`. The tool is $ILBM.
int pipeline(const std::string& commands, const std::string& out) {
    return peers::run("ILBM=" + quote(ILBM_TOOL) + "; " + commands, out);
}

// "-" reads standard input and writes standard output, so the tool sits in a netpbm pipeline
// both ways; what comes out is what netpbm makes of the same pixels.
TEST_F(IlbmToolTest, NetpbmPipelinesThroughStandardStreams) {
    SKIP_WITHOUT_PEER("pnmscale");
    SKIP_WITHOUT_PEER("ilbmtoppm");
    SKIP_WITHOUT_PEER("pnmtoplainpnm");
    const std::string ppm = writeTemp("pipe.ppm", makePpm(23, 9, distinctColours(300)));
    const std::string iff = testfiles::tempPath("pipe.iff");
    ASSERT_EQ(ilbm("convert " + quote(ppm) + " " + quote(iff)).status, 0);
    const std::string expected = testfiles::tempPath("pipe-expected.ppm");
    ASSERT_EQ(peers::run("pnmscale 2 " + quote(ppm), expected), 0);

    // ILBM out to a pipe, through pnmscale, and back in from a pipe.
    const std::string scaled = testfiles::tempPath("pipe-scaled.iff");
    ASSERT_EQ(pipeline("\"$ILBM\" convert " + quote(iff) +
                           " - --to ppm | pnmscale 2 | \"$ILBM\" "
                           "convert - " +
                           quote(scaled),
                       ""),
              0);
    const std::string decoded = testfiles::tempPath("pipe-decoded.ppm");
    ASSERT_EQ(peers::run("ilbmtoppm " + quote(scaled), decoded), 0);
    expectSamePixels(expected, decoded);

    // An ILBM file from a pipe to ILBM on standard output, and a plain PPM from a pipe.
    const std::string relayed = testfiles::tempPath("pipe-relayed.iff");
    ASSERT_EQ(pipeline("cat " + quote(scaled) +
                           " | \"$ILBM\" convert - - --to pam | \"$ILBM\" "
                           "convert - - --to iff",
                       relayed),
              0);
    ASSERT_EQ(peers::run("ilbmtoppm " + quote(relayed), decoded), 0);
    expectSamePixels(expected, decoded);
    const std::string fromPlain = testfiles::tempPath("pipe-plain.ppm");
    ASSERT_EQ(pipeline("pnmtoplainpnm " + quote(ppm) +
                           " | \"$ILBM\" convert - - --to iff | "
                           "\"$ILBM\" convert - - --to ppm",
                       fromPlain),
              0);
    expectSamePixels(ppm, fromPlain);

    // A failure names the stream, and nothing of the failed conversion reaches the pipe.
    std::string errors;
    const std::string nothing = testfiles::tempPath("pipe-nothing");
    EXPECT_EQ(peers::runKeepingErrors("echo hello | " + quote(ILBM_TOOL) + " convert - - --to png",
                                      nothing, &errors),
              1);
    EXPECT_EQ(errors.rfind("ilbm: standard input: not an ILBM file", 0), 0u) << errors;
    EXPECT_TRUE(testfiles::readFile(nothing).empty());
}

// The netpbm family as netpbm writes it: .pnm picks the smallest kind that holds the pixels,
// the other names their own kind; plain (text) files read as their raw kinds do.
TEST_F(IlbmToolTest, NetpbmKindsByNameAndByContent) {
    SKIP_WITHOUT_PEER("pnmtoplainpnm");
    SKIP_WITHOUT_PEER("ppmtopgm");
    const std::string colour = writeTemp("colour.ppm", makePpm(19, 5, distinctColours(7)));
    const std::string grey = writeTemp("grey.ppm", makePpm(19, 5, {0x000000, 0x808080, 0xF0F0F0}));
    const std::string blackWhite = writeTemp("bw.ppm", makePpm(19, 5, {0x000000, 0xFFFFFF}));
    const struct {
        std::string image, output;
        const char* magic;
    } cases[] = {
        {colour, "a.pnm", "P6"},     {grey, "b.pnm", "P5"},       {blackWhite, "c.pnm", "P4"},
        {colour, "d.ppm", "P6"},     {blackWhite, "e.pgm", "P5"}, {blackWhite, "f.ppm", "P6"},
        {blackWhite, "g.pbm", "P4"}, {colour, "h.pam", "P7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string iff = testfiles::tempPath("kind.iff");
        ASSERT_EQ(ilbm("convert " + quote(c.image) + " " + quote(iff)).status, 0);
        const std::string out = testfiles::tempPath(c.output);
        const ToolRun run = ilbm("convert " + quote(iff) + " " + quote(out));
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes written = testfiles::readFile(out);
        ASSERT_GE(written.size(), 2u);
        EXPECT_EQ(std::string(written.begin(), written.begin() + 2), c.magic);
        // Every kind but a colour image made grey keeps the pixels.
        if (c.image != colour || c.magic != std::string("P5")) {
            const std::string asPpm = testfiles::tempPath("kind-back.ppm");
            ASSERT_EQ(peers::run("pamtopnm " + quote(out) + " | pnmtopnm -plain | ppmtoppm", asPpm),
                      0);
            expectSamePixels(c.image, asPpm);
        }
        // The plain form of what was written reads back to the same page.
        const std::string plain = testfiles::tempPath("kind-plain" + c.output.substr(1));
        if (c.magic != std::string("P7")) {
            ASSERT_EQ(peers::run("pnmtoplainpnm " + quote(out), plain), 0);
            const std::string again = testfiles::tempPath("kind-again.iff");
            const std::string againPpm = testfiles::tempPath("kind-again.ppm");
            ASSERT_EQ(ilbm("convert " + quote(plain) + " " + quote(again)).status, 0);
            ASSERT_EQ(ilbm("convert " + quote(again) + " " + quote(againPpm)).status, 0);
            expectSamePixels(c.image, againPpm);
        }
    }
    // A colour page written as PGM is its luminance, as ppmtopgm makes it.
    const std::string iff = testfiles::tempPath("colour.iff");
    ASSERT_EQ(ilbm("convert " + quote(colour) + " " + quote(iff)).status, 0);
    const std::string pgm = testfiles::tempPath("colour.pgm");
    ASSERT_EQ(ilbm("convert " + quote(iff) + " " + quote(pgm)).status, 0);
    const std::string netpbmGrey = testfiles::tempPath("colour-netpbm.pgm");
    ASSERT_EQ(peers::run("ppmtopgm " + quote(colour), netpbmGrey), 0);
    peers::Pnm ours, theirs;
    ASSERT_TRUE(peers::parsePnm(testfiles::readFile(pgm), &ours));
    ASSERT_TRUE(peers::parsePnm(testfiles::readFile(netpbmGrey), &theirs));
    ASSERT_EQ(ours.samples.size(), theirs.samples.size());
    for (size_t i = 0; i < ours.samples.size(); ++i)
        EXPECT_LE(std::abs(int(ours.samples[i]) - int(theirs.samples[i])), 1) << "sample " << i;
}

// A 16 x 3 page of two uncompressed planes whose pixels run 0, 1, 2, 3 along each row, of
// four distinct colours, with colour `transparent` transparent (masking 2).
Bytes transparentColourPage(uint16_t transparent) {
    const iff::BitmapHeader header = iff::header(16, 3, 2, 0, 2);
    Bytes body;
    for (int row = 0; row < 3; ++row)
        for (int planeByte : {0x55, 0x55, 0x33, 0x33}) body.push_back(uint8_t(planeByte));
    const std::vector<uint32_t> colours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    Bytes page = iff::ilbmPage(header, body, &colours);
    const size_t transparentAt = 12 + 8 + 12;  // the group, the chunk header, the field
    page[transparentAt] = uint8_t(transparent >> 8);
    page[transparentAt + 1] = uint8_t(transparent);
    return page;
}

// The alpha samples of an image file with alpha (PNG or PAM), as netpbm reads them.
Bytes alphaOf(const std::string& path) {
    const std::string alpha = testfiles::tempPath("alpha.pgm");
    const Bytes bytes = testfiles::readFile(path);
    const bool png = bytes.size() > 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
    EXPECT_EQ(
        peers::run(png ? "pngtopam -alpha " + quote(path)
                       : "pamchannel -tupletype=GRAYSCALE -infile " + quote(path) + " 3 | pamtopnm",
                   alpha),
        0);
    peers::Pnm pnm;
    EXPECT_TRUE(peers::parsePnm(testfiles::readFile(alpha), &pnm)) << path;
    return pnm.samples;
}

// A transparent colour becomes PNG's tRNS and PAM's alpha and comes back as the same index; a
// transparent colour of an RGB image is found among its colours; a mask plane becomes alpha;
// alpha no single colour stands for is dropped, and the tool says so.
TEST_F(IlbmToolTest, TransparencyCrossesPngAndPamBothWays) {
    SKIP_WITHOUT_PEER("pamchannel");
    const std::string clear = writeTemp("clear.iff", transparentColourPage(2));
    Bytes expectedAlpha;  // index 2, every fourth pixel from the third, is transparent
    for (int i = 0; i < 16 * 3; ++i) expectedAlpha.push_back(i % 4 == 2 ? 0 : 255);

    const std::string png = testfiles::tempPath("clear.png");
    ASSERT_EQ(ilbm("convert " + quote(clear) + " " + quote(png)).status, 0);
    const Bytes pngBytes = testfiles::readFile(png);
    EXPECT_EQ(pngColourType(png), 3);
    EXPECT_NE(std::search(pngBytes.begin(), pngBytes.end(), "tRNS", "tRNS" + 4), pngBytes.end());
    EXPECT_TRUE(alphaOf(png) == expectedAlpha);
    const std::string back = testfiles::tempPath("back.iff");
    ASSERT_EQ(ilbm("convert " + quote(png) + " " + quote(back)).status, 0);
    EXPECT_NE(ilbm("info " + quote(back)).out.find("2 planes, transparent colour 2"),
              std::string::npos);
    const std::string backPng = testfiles::tempPath("back.png");
    ASSERT_EQ(ilbm("convert " + quote(back) + " " + quote(backPng)).status, 0);
    expectSamePixels(png, backPng);

    const std::string pam = testfiles::tempPath("clear.pam");
    ASSERT_EQ(ilbm("convert " + quote(clear) + " " + quote(pam)).status, 0);
    EXPECT_NE(text(testfiles::readFile(pam)).find("TUPLTYPE RGB_ALPHA"), std::string::npos);
    EXPECT_TRUE(alphaOf(pam) == expectedAlpha);

    // netpbm's transparent colour of an RGB image, in a palette PNG's tRNS.
    const std::vector<uint32_t> colours = distinctColours(5);
    const std::string ppm = writeTemp("five.ppm", makePpm(10, 4, colours));
    char transparent[32];
    std::snprintf(transparent, sizeof transparent, "rgb:%02x/%02x/%02x", colours[3] >> 16,
                  (colours[3] >> 8) & 0xFF, colours[3] & 0xFF);
    const std::string keyed = testfiles::tempPath("keyed.png");
    ASSERT_EQ(
        peers::run("pnmtopng -transparent=" + std::string(transparent) + " " + quote(ppm), keyed),
        0);
    const std::string keyedIff = testfiles::tempPath("keyed.iff");
    ASSERT_EQ(ilbm("convert " + quote(keyed) + " " + quote(keyedIff)).status, 0);
    const std::string keyedBack = testfiles::tempPath("keyed-back.png");
    ASSERT_EQ(ilbm("convert " + quote(keyedIff) + " " + quote(keyedBack)).status, 0);
    EXPECT_TRUE(alphaOf(keyedBack) == alphaOf(keyed));
    EXPECT_NE(ilbm("info " + quote(keyedIff)).out.find("transparent colour"), std::string::npos);

    // A mask plane written by netpbm: black in the mask file is opaque.
    SKIP_WITHOUT_PEER("ppmtoilbm");
    const std::string maskFile = writeTemp("mask.pbm", [] {
        const std::string pbm = "P1\n8 3\n0 1 1 0 0 1 1 1\n1 1 1 1 0 0 0 0\n1 0 1 0 1 0 1 0\n";
        return Bytes(pbm.begin(), pbm.end());
    }());
    const std::string eight = writeTemp("eight.ppm", makePpm(8, 3, distinctColours(6)));
    const std::string masked = testfiles::tempPath("masked.iff");
    ASSERT_EQ(peers::run("ppmtoilbm -maskfile " + quote(maskFile) + " " + quote(eight), masked), 0);
    const std::string maskedPng = testfiles::tempPath("masked.png");
    ASSERT_EQ(ilbm("convert " + quote(masked) + " " + quote(maskedPng)).status, 0);
    const Bytes maskAlpha = alphaOf(maskedPng);
    const Bytes expectedMask = {0, 255, 255, 0, 0,   255, 255, 255, 255, 255, 255, 255,
                                0, 0,   0,   0, 255, 0,   255, 0,   255, 0,   255, 0};
    EXPECT_TRUE(maskAlpha == expectedMask);
    const std::string maskedRgb = testfiles::tempPath("masked-rgb.ppm");
    ASSERT_EQ(peers::run("pngtopam " + quote(maskedPng), maskedRgb), 0);
    expectSamePixels(eight, maskedRgb);

    // Alpha that is 0 or full is one transparent colour; any other alpha is dropped.
    SKIP_WITHOUT_PEER("pamstack");
    const std::string binary = writeTemp("binary.pgm", [] {
        std::string pgm = "P2\n10 4\n255\n";
        for (int i = 0; i < 40; ++i) pgm += i % 3 == 0 ? "0 " : "255 ";
        return Bytes(pgm.begin(), pgm.end());
    }());
    const std::string cutOut = testfiles::tempPath("cut-out.png");
    ASSERT_EQ(peers::run("pamstack -tupletype=RGB_ALPHA " + quote(ppm) + " " + quote(binary) +
                             " | pamtopng",
                         cutOut),
              0);
    const std::string cutOutIff = testfiles::tempPath("cut-out.iff");
    const ToolRun keyedAlpha = ilbm("convert " + quote(cutOut) + " " + quote(cutOutIff));
    ASSERT_EQ(keyedAlpha.status, 0) << keyedAlpha.err;
    EXPECT_EQ(keyedAlpha.err, "");
    EXPECT_NE(ilbm("info " + quote(cutOutIff)).out.find("3 bits per pixel"), std::string::npos);
    EXPECT_NE(ilbm("info " + quote(cutOutIff)).out.find("transparent colour"), std::string::npos);
    const std::string cutOutBack = testfiles::tempPath("cut-out-back.png");
    ASSERT_EQ(ilbm("convert " + quote(cutOutIff) + " " + quote(cutOutBack)).status, 0);
    EXPECT_TRUE(alphaOf(cutOutBack) == alphaOf(cutOut));
    // The same as PAM.
    const std::string cutOutPam = testfiles::tempPath("cut-out.pam");
    ASSERT_EQ(
        peers::run("pamstack -tupletype=RGB_ALPHA " + quote(ppm) + " " + quote(binary), cutOutPam),
        0);
    const std::string pamIff = testfiles::tempPath("cut-out-pam.iff");
    const ToolRun fromPam = ilbm("convert " + quote(cutOutPam) + " " + quote(pamIff));
    ASSERT_EQ(fromPam.status, 0) << fromPam.err;
    EXPECT_EQ(fromPam.err, "");
    const std::string pamBack = testfiles::tempPath("cut-out-back.pam");
    ASSERT_EQ(ilbm("convert " + quote(pamIff) + " " + quote(pamBack)).status, 0);
    EXPECT_TRUE(alphaOf(pamBack) == alphaOf(cutOutPam));

    const std::string half = testfiles::tempPath("half.pgm");
    ASSERT_EQ(peers::run("pgmmake 0.5 10 4", half), 0);
    const std::string partial = testfiles::tempPath("partial.png");
    ASSERT_EQ(peers::run(
                  "pamstack -tupletype=RGB_ALPHA " + quote(ppm) + " " + quote(half) + " | pamtopng",
                  partial),
              0);
    const ToolRun dropped =
        ilbm("convert " + quote(partial) + " " + quote(testfiles::tempPath("partial.iff")));
    EXPECT_EQ(dropped.status, 0) << dropped.err;
    EXPECT_NE(dropped.err.find("ilbm: " + partial + ": partial alpha is dropped"),
              std::string::npos)
        << dropped.err;
}

// --- PNG, PPM and PAM to ILBM, and back ------------------------------------------------------

// PNG -> ILBM -> PNG keeps every pixel: palette images as palette pages of the bits their
// palette needs and palette PNGs again, RGB images as 24-bit pages and RGB PNGs. The ILBM file
// is also read by netpbm, so the writer is not only checked against its own reader.
TEST_F(IlbmToolTest, RoundTripsAreLossless) {
    SKIP_WITHOUT_PEER("ilbmtoppm");
    const struct {
        size_t colours;
        const char* bits;
        int pngColourType;
    } cases[] = {
        {2, "1 bit per pixel, colour-mapped", 3},
        {16, "4 bits per pixel, colour-mapped", 3},
        {256, "8 bits per pixel, colour-mapped", 3},
        {1000, "24 bits per pixel, true colour", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colours);
        const std::string in = pngOf(67, 23, distinctColours(c.colours));
        ASSERT_EQ(pngColourType(in), c.pngColourType);
        const std::string iff = testfiles::tempPath("round.iff");
        const std::string out = testfiles::tempPath("round.png");
        const ToolRun save = ilbm("convert " + quote(in) + " " + quote(iff));
        ASSERT_EQ(save.status, 0) << save.err;
        EXPECT_NE(ilbm("info " + quote(iff)).out.find(c.bits), std::string::npos);
        const ToolRun load = ilbm("convert " + quote(iff) + " " + quote(out));
        ASSERT_EQ(load.status, 0) << load.err;
        EXPECT_EQ(pngColourType(out), c.pngColourType);
        expectSamePixels(in, out);
        const std::string netpbm = testfiles::tempPath("round-netpbm.ppm");
        ASSERT_EQ(peers::run("ilbmtoppm " + quote(iff), netpbm), 0);
        expectSamePixels(in, netpbm);
    }
}

// Images that are not colour-mapped get the fewest planes that hold their colours, up to 256;
// --bits 24 asks for true colour whatever the colours. Pixels survive the round trip.
TEST_F(IlbmToolTest, FewestPlanesHoldTheColours) {
    SKIP_WITHOUT_PEER("pbmmake");
    const std::string bitmap = testfiles::tempPath("bitmap.png");  // a 1-bit grey PNG
    ASSERT_EQ(peers::run("pbmmake -g 13 7 | pnmtopng", bitmap), 0);
    ASSERT_EQ(pngColourType(bitmap), 0);
    const struct {
        std::string image, bits;
        const char* planes;
    } cases[] = {
        {writeTemp("c2.ppm", makePpm(31, 9, distinctColours(2))), "", "1 bit per pixel"},
        {writeTemp("c16.ppm", makePpm(31, 9, distinctColours(16))), "", "4 bits per pixel"},
        {writeTemp("c256.ppm", makePpm(31, 9, distinctColours(256))), "", "8 bits per pixel"},
        {writeTemp("c257.ppm", makePpm(31, 9, distinctColours(257))), "", "24 bits per pixel"},
        {bitmap, "", "1 bit per pixel"},
        {writeTemp("c5.ppm", makePpm(31, 9, distinctColours(5))), " --bits 24",
         "24 bits per pixel"},
        {pngOf(31, 9, distinctColours(5)), " --bits 24", "24 bits per pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + c.bits);
        const std::string iff = testfiles::tempPath("fewest.iff");
        const ToolRun save = ilbm("convert " + quote(c.image) + " " + quote(iff) + c.bits);
        ASSERT_EQ(save.status, 0) << save.err;
        const ToolRun info = ilbm("info " + quote(iff));
        EXPECT_NE(info.out.find(c.planes), std::string::npos) << info.out;
        const std::string back = testfiles::tempPath("fewest.png");
        ASSERT_EQ(ilbm("convert " + quote(iff) + " " + quote(back)).status, 0);
        expectSamePixels(c.image, back);
    }
}

TEST_F(IlbmToolTest, BitsFitTheColoursOrSayHowManyThereAre) {
    const std::string ppm = writeTemp("five.ppm", makePpm(30, 7, distinctColours(5)));
    const std::string iff = testfiles::tempPath("five.iff");
    const ToolRun fits = ilbm("convert " + quote(ppm) + " " + quote(iff) + " --bits 3");
    ASSERT_EQ(fits.status, 0) << fits.err;
    EXPECT_NE(ilbm("info " + quote(iff)).out.find("3 bits per pixel, colour-mapped"),
              std::string::npos);
    const std::string back = testfiles::tempPath("five.png");
    ASSERT_EQ(ilbm("convert " + quote(iff) + " " + quote(back)).status, 0);
    expectSamePixels(ppm, back);

    const std::string tooFew = testfiles::tempPath("two-bits.iff");
    const ToolRun fails = ilbm("convert " + quote(ppm) + " " + quote(tooFew) + " --bits 2");
    EXPECT_EQ(fails.status, 1);
    EXPECT_NE(fails.err.find(ppm + ": the image has 5 colours, more than the 4 that 2 bits hold"),
              std::string::npos)
        << fails.err;
    EXPECT_FALSE(testfiles::fileExists(tooFew));

    // A palette larger than the colours its pixels use is reduced to those colours.
    // (A 4-plane page of 3 colours gives a PNG with a 16-entry palette.)
    const std::string three = writeTemp("three.ppm", makePpm(8, 5, distinctColours(3)));
    const std::string fourPlanes = testfiles::tempPath("four-planes.iff");
    const std::string bigPalette = testfiles::tempPath("big-palette.png");
    ASSERT_EQ(ilbm("convert " + quote(three) + " " + quote(fourPlanes) + " --bits 4").status, 0);
    ASSERT_EQ(ilbm("convert " + quote(fourPlanes) + " " + quote(bigPalette)).status, 0);
    const std::string reduced = testfiles::tempPath("reduced.iff");
    ASSERT_EQ(ilbm("convert " + quote(bigPalette) + " " + quote(reduced) + " --bits 2").status, 0);
    EXPECT_NE(ilbm("info " + quote(reduced)).out.find("2 bits per pixel"), std::string::npos);
    const std::string reducedBack = testfiles::tempPath("reduced.png");
    ASSERT_EQ(ilbm("convert " + quote(reduced) + " " + quote(reducedBack)).status, 0);
    expectSamePixels(three, reducedBack);

    // A palette image keeps its palette at a larger bit count too.
    const std::string png = pngOf(9, 9, distinctColours(16));
    const std::string wide = testfiles::tempPath("wide.iff");
    ASSERT_EQ(ilbm("convert " + quote(png) + " " + quote(wide) + " --bits 8").status, 0);
    EXPECT_NE(ilbm("info " + quote(wide)).out.find("8 bits per pixel"), std::string::npos);
    const std::string wideBack = testfiles::tempPath("wide.png");
    ASSERT_EQ(ilbm("convert " + quote(wide) + " " + quote(wideBack)).status, 0);
    expectSamePixels(png, wideBack);
}

// Inputs that are not plain 8-bit RGB or palette images arrive as the same pixels: an
// interlaced PNG (the one input read whole), a grey image, 16-bit samples, and alpha, which is
// dropped.
TEST_F(IlbmToolTest, OtherInputKindsKeepTheirPixels) {
    SKIP_WITHOUT_PEER("pamstack");
    SKIP_WITHOUT_PEER("pamtopng");
    const std::string ppm = writeTemp("base.ppm", makePpm(41, 13, distinctColours(300)));
    const std::string grey = testfiles::tempPath("grey.pgm");
    ASSERT_EQ(peers::run("ppmtopgm " + quote(ppm), grey), 0);
    const std::string greyAsPpm = testfiles::tempPath("grey.ppm");
    ASSERT_EQ(peers::run("pgmtoppm white " + quote(grey), greyAsPpm), 0);
    const std::string alpha = testfiles::tempPath("alpha.pgm");
    ASSERT_EQ(peers::run("pgmmake 0.5 41 13", alpha), 0);

    const struct {
        std::string makeInput, stem, expected, info;
    } cases[] = {
        {"pnmtopng -interlace " + quote(ppm), "interlaced.png", ppm, "24 bits per pixel"},
        {"pnmtopng " + quote(grey), "grey.png", greyAsPpm, "colour-mapped"},
        {"cat " + quote(grey), "grey.pgm", greyAsPpm, "colour-mapped"},
        {"pamdepth 65535 " + quote(ppm), "deep.ppm", ppm, "24 bits per pixel"},
        {"pamdepth 65535 " + quote(ppm) + " | pnmtopng", "deep.png", ppm, "24 bits per pixel"},
        {"pamstack -tupletype=RGB_ALPHA " + quote(ppm) + " " + quote(alpha), "alpha.pam", ppm,
         "24 bits per pixel"},
        {"pamstack -tupletype=RGB_ALPHA " + quote(ppm) + " " + quote(alpha) + " | pamtopng",
         "alpha.png", ppm, "24 bits per pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string input = testfiles::tempPath(c.stem);
        ASSERT_EQ(peers::run(c.makeInput, input), 0);
        const std::string iff = testfiles::tempPath("other.iff");
        const std::string back = testfiles::tempPath("other.ppm");
        const ToolRun save = ilbm("convert " + quote(input) + " " + quote(iff));
        ASSERT_EQ(save.status, 0) << save.err;
        EXPECT_NE(ilbm("info " + quote(iff)).out.find(c.info), std::string::npos);
        ASSERT_EQ(ilbm("convert " + quote(iff) + " " + quote(back)).status, 0);
        expectSamePixels(c.expected, back);
    }
}

// The widths of the pages of a file, in order, as `ilbm pages` lists them.
std::vector<int> pageWidths(const std::string& file) {
    std::vector<int> widths;
    const ToolRun pages = ilbm("pages " + quote(file));
    EXPECT_EQ(pages.status, 0) << pages.err;
    size_t at = 0;
    while (at < pages.out.size()) {
        int page = 0, width = 0;
        if (std::sscanf(pages.out.c_str() + at, "%d %d", &page, &width) == 2)
            widths.push_back(width);
        at = pages.out.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return widths;
}

TEST_F(IlbmToolTest, MultiPageFileIsBuiltAndEditedFromTheCommandLine) {
    std::vector<std::string> images;
    for (int width : {10, 20, 30, 40, 50})
        images.push_back(pngOf(width, 3, distinctColours(size_t(width) / 5)));
    const std::string file = testfiles::tempPath("pages.iff");
    for (int i = 0; i < 3; ++i) {
        const ToolRun run =
            ilbm("convert " + quote(images[size_t(i)]) + " " + quote(file) + " --append");
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(pageWidths(file), (std::vector<int>{10, 20, 30}));
    ASSERT_EQ(ilbm("convert " + quote(images[3]) + " " + quote(file) + " --insert 2").status, 0);
    EXPECT_EQ(pageWidths(file), (std::vector<int>{10, 40, 20, 30}));
    ASSERT_EQ(ilbm("convert " + quote(images[4]) + " " + quote(file) + " --replace 3").status, 0);
    EXPECT_EQ(pageWidths(file), (std::vector<int>{10, 40, 50, 30}));
    ASSERT_EQ(ilbm("convert " + quote(images[0]) + " " + quote(file) + " --insert 5").status, 0);
    EXPECT_EQ(pageWidths(file), (std::vector<int>{10, 40, 50, 30, 10}));
    ASSERT_EQ(ilbm("delete " + quote(file) + " 1").status, 0);
    EXPECT_EQ(pageWidths(file), (std::vector<int>{40, 50, 30, 10}));

    const std::string page2 = testfiles::tempPath("page2.png");
    ASSERT_EQ(ilbm("convert " + quote(file) + " " + quote(page2) + " --page 2").status, 0);
    expectSamePixels(images[4], page2);
}

// Every page of `file` loads, and page i holds the pixels of expected[i - 1]; `form` says
// whether the file is a single page ("single-page") or a multi-page file ("multi-page").
void expectPages(const std::string& file, const std::vector<std::string>& expected,
                 const std::string& form) {
    const ToolRun info = ilbm("info " + quote(file));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(form + " ILBM file"), std::string::npos) << info.out;
    ASSERT_EQ(pageWidths(file).size(), expected.size()) << info.out;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string page = testfiles::tempPath("page.png");
        const ToolRun run =
            ilbm("convert " + quote(file) + " " + quote(page) + " --page " + std::to_string(i + 1));
        ASSERT_EQ(run.status, 0) << run.err;
        expectSamePixels(expected[i], page);
    }
}

// Multi-page files converted page by page, pages taken out of them and copied between files,
// and files of several inputs: every page of every result is loaded and compared.
TEST_F(IlbmToolTest, EveryPageIsConvertedExtractedAndAppended) {
    const std::string three = writeTemp("three.iff", threePages());
    std::vector<std::string> page;  // page[i]: the pixels of page i + 1 of three.iff
    for (int i = 1; i <= 3; ++i) {
        page.push_back(testfiles::tempPath("three-page.png"));
        ASSERT_EQ(ilbm("convert " + quote(three) + " " + quote(page.back()) + " --page " +
                       std::to_string(i))
                      .status,
                  0);
    }
    const std::string a = pngOf(10, 3, distinctColours(5)), b = pngOf(20, 4, distinctColours(300));
    const std::string single = testfiles::tempPath("single.iff");
    ASSERT_EQ(ilbm("convert " + quote(a) + " " + quote(single)).status, 0);
    const Bytes singleBytes = testfiles::readFile(single);

    const struct {
        const char* name;
        bool fromSingle;        // OUT starts as a copy of the single-page file made from a
        std::string arguments;  // OUT stands for the output
        std::vector<std::string> pages;
        const char* form;
    } cases[] = {
        {"one page extracted", false, quote(three) + " --page 3 OUT", {page[2]}, "single-page"},
        {"every page copied", false, quote(three) + " OUT", page, "multi-page"},
        {"a new file by --append", false, quote(a) + " OUT --append", {a}, "single-page"},
        {"several inputs appended",
         false,
         quote(a) + " " + quote(three) + " " + quote(b) + " OUT --append",
         {a, page[0], page[1], page[2], b},
         "multi-page"},
        {"appended onto a single page", true, quote(b) + " OUT --append", {a, b}, "multi-page"},
        {"a page appended from a file",
         true,
         quote(three) + " --page 2 OUT --append",
         {a, page[1]},
         "multi-page"},
        {"inserted before a single page",
         true,
         quote(b) + " " + quote(three) + " OUT --insert 1",
         {b, page[0], page[1], page[2], a},
         "multi-page"},
        {"the only page replaced", true, quote(b) + " OUT --replace 1", {b}, "single-page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = testfiles::tempPath("out.iff");
        if (c.fromSingle) testfiles::writeFile(out, singleBytes);
        std::string arguments = c.arguments;
        arguments.replace(arguments.find("OUT"), 3, quote(out));
        const ToolRun run = ilbm("convert " + arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        expectPages(out, c.pages, c.form);
        // The old page stays as it was, byte for byte, when a file becomes multi-page.
        if (c.fromSingle && c.pages.front() == a) {
            const Bytes bytes = testfiles::readFile(out);
            EXPECT_NE(
                std::search(bytes.begin(), bytes.end(), singleBytes.begin(), singleBytes.end()),
                bytes.end());
        }
        testfiles::removeFile(out);
    }

    // To image files: every page by number, or the one chosen; the same in a batch.
    const std::string out = testfiles::tempPath("pages-out");
    ASSERT_EQ(peers::run("mkdir " + quote(out)), 0);
    ASSERT_EQ(ilbm("convert " + quote(three) + " " + quote(out + "/all.png")).status, 0);
    ASSERT_EQ(ilbm("convert " + quote(three) + " " + quote(out + "/two.png") + " --page 2").status,
              0);
    ASSERT_EQ(ilbm("convert " + quote(three) + " " + quote(single) + " --to png --out " +
                   quote(out + "/batch"))
                  .status,
              0);
    for (size_t i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        expectSamePixels(page[i], out + "/all-" + n + ".png");
        expectSamePixels(page[i], out + "/batch/" + stemOf(three) + "-" + n + ".png");
    }
    expectSamePixels(page[1], out + "/two.png");
    expectSamePixels(a, out + "/batch/" + stemOf(single) + ".png");
    EXPECT_EQ(peers::run("test $(ls " + quote(out) + " | wc -l) = 5"), 0);
    const ToolRun toPipe = ilbm("convert " + quote(three) + " - --to ppm");
    EXPECT_EQ(toPipe.status, 1);
    EXPECT_NE(toPipe.err.find("holds 3 pages; give --page N"), std::string::npos) << toPipe.err;
}

// A PNG cut off inside its image data.
std::string truncatedPng(IlbmToolTest&, const std::string& png) {
    Bytes bytes = testfiles::readFile(png);
    bytes.resize(bytes.size() * 2 / 3);
    return writeTemp("cut.png", bytes);
}

TEST_F(IlbmToolTest, FailedSavesLeaveFilesAsTheyWere) {
    const std::string good = pngOf(300, 200, distinctColours(1000));
    const std::string cut = truncatedPng(*this, good);
    const std::string pages = testfiles::tempPath("pages.iff");
    ASSERT_EQ(ilbm("convert " + quote(good) + " " + quote(pages) + " --append").status, 0);
    ASSERT_EQ(ilbm("convert " + quote(good) + " " + quote(pages) + " --append").status, 0);
    const std::string single = testfiles::tempPath("single.iff");
    ASSERT_EQ(ilbm("convert " + quote(good) + " " + quote(single)).status, 0);
    const std::string outputs = testfiles::tempPath("outputs");
    ASSERT_EQ(peers::run("mkdir " + quote(outputs)), 0);
    const std::string fresh = outputs + "/new.iff";
    const std::string tooWide = writeTemp("wide.ppm", makePpm(64001, 1, distinctColours(2)));

    const struct {
        std::string arguments, file, says;
    } cases[] = {
        {quote(cut) + " " + quote(fresh), cut, ""},
        {quote(cut) + " " + quote(fresh) + " --append", cut, ""},
        {quote(cut) + " " + quote(pages) + " --append", cut, ""},
        {quote(cut) + " " + quote(single) + " --append", cut, ""},
        {quote(good) + " " + quote(cut) + " " + quote(pages) + " --append", cut, ""},
        {quote(cut) + " " + quote(pages) + " --insert 1", cut, ""},
        {quote(good) + " " + quote(pages) + " --insert 4", pages,
         "page 4 does not exist: the file has 2 pages"},
        {quote(good) + " " + quote(pages) + " --replace 3", pages,
         "page 3 does not exist: the file has 2 pages"},
        {quote(good) + " " + quote(fresh) + " --insert 2", fresh, "does not exist yet"},
        {quote(tooWide) + " " + quote(fresh), tooWide,
         "the image is 64001 x 1 pixels; ILBM pages hold at most 64000 in each direction"},
    };
    for (const auto& c : cases) {
        const Bytes pagesBefore = testfiles::readFile(pages),
                    singleBefore = testfiles::readFile(single);
        const ToolRun run = ilbm("convert " + c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find("ilbm: " + c.file + ": " + c.says), std::string::npos)
            << c.arguments << "\n"
            << run.err;
        EXPECT_TRUE(testfiles::readFile(pages) == pagesBefore) << c.arguments;
        EXPECT_TRUE(testfiles::readFile(single) == singleBefore) << c.arguments;
        EXPECT_EQ(peers::run("test -z \"$(ls -A " + quote(outputs) + ")\""), 0) << c.arguments;
    }
}

// Many files at once, on several threads: every good input is converted, a bad one is named
// and leaves no output, and the exit status says that one failed.
TEST_F(IlbmToolTest, BatchConvertsEveryFileAndNamesTheOnesThatFail) {
    const std::string in = testfiles::tempPath("batch-in");
    const std::string mid = testfiles::tempPath("batch-iff");
    const std::string out = testfiles::tempPath("batch-png");
    ASSERT_EQ(peers::run("mkdir " + quote(in)), 0);
    std::string inputs;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "image" + std::to_string(i);
        const std::string png = in + "/" + name + ".png";
        ASSERT_EQ(std::rename(pngOf(20 + i, 10, distinctColours(size_t(2 + 50 * i))).c_str(),
                              png.c_str()),
                  0);
        inputs += " " + quote(png);
        names.push_back(name);
    }
    const std::string bad = in + "/broken.png";
    testfiles::writeFile(bad, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});

    const ToolRun toIlbm =
        ilbm("convert" + inputs + " " + quote(bad) + " --to iff --out " + quote(mid) + " -j 3");
    EXPECT_EQ(toIlbm.status, 1);
    EXPECT_NE(toIlbm.err.find("ilbm: " + bad + ": "), std::string::npos) << toIlbm.err;
    EXPECT_EQ(std::count(toIlbm.err.begin(), toIlbm.err.end(), '\n'), 1) << toIlbm.err;
    EXPECT_FALSE(testfiles::fileExists(mid + "/broken.iff"));

    std::string ilbms;
    for (const std::string& name : names) ilbms += " " + quote(mid + "/" + name + ".iff");
    const ToolRun toPng = ilbm("convert" + ilbms + " --to png --out " + quote(out) + " -j4");
    EXPECT_EQ(toPng.status, 0) << toPng.err;
    for (const std::string& name : names)
        expectSamePixels(in + "/" + name + ".png", out + "/" + name + ".png");
}

// --- Failures ---------------------------------------------------------------------------------

// A page whose ByteRun1 data runs past the end of its first row.
Bytes pageWithRunPastTheRow() {
    iff::BitmapHeader header;
    header.width = 16;
    header.height = 2;
    header.planes = 1;
    header.compression = 1;
    Bytes body = {0x7F};
    body.resize(129, 0x55);
    const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF};
    return iff::ilbmPage(header, body, &colours);
}

// Every failure is one sentence naming the file, exit status 1, no output file left behind,
// and the files the command works on as they were.
TEST_F(IlbmToolTest, FailuresSayWhatAndLeaveNothingBehind) {
    const std::string three = writeTemp("three.iff", threePages());
    const std::string single = writeTemp("single.iff", onePlanePage(16, 2, 1));
    const std::string onePage = writeTemp("one.iff", iff::catFile({onePlanePage(16, 2, 1)}));
    const std::string damaged = writeTemp("damaged.iff", pageWithRunPastTheRow());
    const std::string notIlbm = writeTemp("notes.iff", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string list =
        writeTemp("list.iff", iff::group("LIST", "ILBM", onePlanePage(16, 2, 1)));
    const std::string noPages = writeTemp(
        "no-pages.iff", iff::catFile({iff::group("FORM", "8SVX", iff::chunk("VHDR", Bytes(20)))}));
    iff::BitmapHeader huge;
    huge.width = 64001;
    huge.height = 1;
    const std::string tooLarge = writeTemp("huge.iff", iff::ilbmPage(huge, Bytes(8002)));
    const std::string png = pngOf(4, 4, distinctColours(3));
    const std::string missing = testfiles::tempPath("missing.iff");
    const std::string folder = testfiles::tempPath("folder");
    ASSERT_EQ(peers::run("mkdir " + quote(folder)), 0);
    const std::string outputs = testfiles::tempPath("outputs");
    ASSERT_EQ(peers::run("mkdir " + quote(outputs)), 0);
    const std::string out = outputs + "/out.png";
    const std::string nowhere = testfiles::tempPath("no-folder") + "/out.png";
    const std::string brokenPng =
        writeTemp("broken.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const std::string outIlbm = outputs + "/out.iff";

    const struct {
        std::string arguments, file, says, output;
    } cases[] = {
        {"convert " + quote(missing) + " " + quote(out), missing, "no such file", out},
        {"convert " + quote(notIlbm) + " " + quote(out), notIlbm, "not an ILBM file", out},
        {"info " + quote(list), list, "an IFF file of a kind that is not read", ""},
        {"info " + quote(noPages), noPages, "the multi-page file holds no ILBM page", ""},
        {"convert " + quote(tooLarge) + " " + quote(out), tooLarge,
         "the image is too large: its width or height is above 64000", out},
        {"convert " + quote(damaged) + " " + quote(out), damaged,
         "the image data of the ILBM file is damaged", out},
        {"convert " + quote(three) + " " + quote(out) + " --page 4", three,
         "page 4 does not exist: the file has 3 pages", out},
        {"convert " + quote(single) + " " + quote(out) + " --page 2", single,
         "page 2 does not exist: the file has 1 page", out},
        {"convert " + quote(png) + " " + quote(out), png, "is already a PNG", out},
        {"convert " + quote(brokenPng) + " " + quote(outIlbm), brokenPng,
         "not a readable PNG file (libpng: ", outIlbm},
        {"convert " + quote(single) + " " + quote(nowhere), nowhere, "cannot create", nowhere},
        {"info " + quote(folder), folder, "is a folder", ""},
        {"info " + quote(missing), missing, "no such file", ""},
        {"delete " + quote(three) + " 5", three, "page 5 does not exist: the file has 3 pages", ""},
        {"delete " + quote(single) + " 1", single, "not a multi-page ILBM file", ""},
        {"delete " + quote(onePage) + " 1", onePage, "page 1 is the only page of the file", ""},
        {"delete " + quote(missing) + " 1", missing, "no such file", missing},
    };
    for (const auto& c : cases) {
        const bool regularFile = c.file != folder;
        const Bytes before = regularFile ? testfiles::readFile(c.file) : Bytes();
        const ToolRun run = ilbm(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.err.find("ilbm: " + c.file + ": " + c.says), std::string::npos)
            << c.arguments << "\n"
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(testfiles::fileExists(c.output)) << c.arguments;
        }
        if (regularFile) {
            EXPECT_TRUE(testfiles::readFile(c.file) == before) << c.arguments << " changed it";
        }
    }
    // No temporary file was left beside the output either.
    EXPECT_EQ(peers::run("test -z \"$(ls -A " + quote(outputs) + ")\""), 0);
}

TEST_F(IlbmToolTest, DeleteRemovesThePageAndKeepsTheRest) {
    const std::string file = writeTemp("three.iff", threePages());
    const ToolRun run = ilbm("delete " + quote(file) + " 2");
    ASSERT_EQ(run.status, 0) << run.err;
    const ToolRun pages = ilbm("pages " + quote(file));
    EXPECT_NE(pages.out.find("   1  16 x 2 "), std::string::npos) << pages.out;
    EXPECT_NE(pages.out.find("   2  48 x 4 "), std::string::npos) << pages.out;
    EXPECT_EQ(std::count(pages.out.begin(), pages.out.end(), '\n'), 2);
}

}  // namespace
