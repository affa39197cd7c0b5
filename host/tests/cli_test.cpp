// The ilbm tool driven as a user drives it: command lines, exit statuses, messages, and the
// files it writes, read back with netpbm where the pixels matter. The tool checks its own
// kernel books after every call and fails when anything leaked, so every run here checks that
// too.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/iff_builder.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using peers::quote;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs `ilbm ARGUMENTS` (already quoted as needed) without a terminal.
ToolRun ilbm(const std::string& arguments) {
    const std::string out = testfiles::tempPath("stdout"), err = testfiles::tempPath("stderr");
    const std::string line = quote(ILBM_TOOL) + " " + arguments + " <" + quote("/dev/null") +
                             " >" + quote(out) + " 2>" + quote(err);
    const int status = std::system(line.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = text(testfiles::readFile(out));
    run.err = text(testfiles::readFile(err));
    testfiles::removeFile(out);
    testfiles::removeFile(err);
    return run;
}

// A PPM of `width` x `height` whose pixel (x, y) is colours[(x + 3y) % colours.size()].
Bytes makePpm(int width, int height, const std::vector<uint32_t>& colours) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = colours[size_t(x + 3 * y) % colours.size()];
            ppm.push_back(uint8_t(rgb >> 16));
            ppm.push_back(uint8_t(rgb >> 8));
            ppm.push_back(uint8_t(rgb));
        }
    return ppm;
}

// `count` distinct colours, none of them grey (so netpbm writes a palette PNG for them).
[[maybe_unused]] std::vector<uint32_t> distinctColours(size_t count) {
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

// The pixels of an image file as netpbm reads them (pngtopam for PNG).
peers::Pnm pixelsOf(const std::string& path) {
    peers::Pnm pnm;
    Bytes bytes = testfiles::readFile(path);
    if (bytes.size() > 4 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
        const std::string ppm = testfiles::tempPath("read.ppm");
        EXPECT_EQ(peers::run("pngtopam " + quote(path), ppm), 0) << path;
        bytes = testfiles::readFile(ppm);
        testfiles::removeFile(ppm);
    }
    EXPECT_TRUE(peers::parsePnm(bytes, &pnm)) << path;
    return pnm;
}

// The colour type byte of a PNG's header (3 = palette, 2 = RGB).
[[maybe_unused]] int pngColourType(const std::string& path) {
    const Bytes png = testfiles::readFile(path);
    return png.size() > 25 ? png[25] : -1;
}

[[maybe_unused]] void expectSamePixels(const std::string& expected, const std::string& actual) {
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
        {"convert a.png b.iff --bits 9", "--bits takes a number from 1 to 8"},
        {"convert a.png b.iff --append --insert 2", "only one of --append"},
        {"convert a.iff b.png --bits 4", "go with an ILBM output"},
        {"convert a.iff b.iff --to png", "both --to KIND and --out DIR"},
        {"convert a.iff --to gif --out d", "--to takes png"},
        {"convert a.iff b.iff --to png --out d -j 0", "-j takes a number"},
        {"convert a/x.iff b/x.iff --to png --out d", "both be written to d/x.png"},
        {"pages", "give exactly one file"},
        {"delete a.iff", "give a file and a page number"},
        {"delete a.iff two", "'two' is not a page number"},
        {"help nothing", "no command 'nothing'"},
    };
    for (const auto& c : cases) {
        const ToolRun run = ilbm(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    }
}

TEST(IlbmToolUsage, EveryCommandHasHelp) {
    for (const char* command : {"info", "convert", "pages", "delete"}) {
        const ToolRun run = ilbm(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out.rfind(std::string("usage: ilbm ") + command, 0), 0u) << run.out;
        EXPECT_EQ(ilbm(std::string("help ") + command).out, run.out);
    }
    const ToolRun tool = ilbm("--help");
    EXPECT_EQ(tool.status, 0);
    EXPECT_NE(tool.out.find("convert IN OUT"), std::string::npos);
}

TEST(IlbmToolUsage, ModuleThatCannotBeLoadedIsNamed) {
    const std::string missing = testfiles::tempPath("no-such-module.so");
    const ToolRun run = ilbm("info x.iff --module " + quote(missing));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot load the filter module " + missing), std::string::npos)
        << run.err;
}

}  // namespace
