// Files written by an independent encoder (netpbm's ppmtoilbm) in its variants: fltInfo reports
// what their bytes say, and fltLoad gives exactly the pixels of an independent decoder
// (netpbm's ilbmtoppm).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iff/byte_order.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the chunks of a file say, read straight from its bytes.
struct FileFacts {
    bool found = false;
    int width = 0, height = 0, planes = 0, compression = 0;
    bool colorMap = false, ham = false;
};

FileFacts factsOf(const Bytes& file) {
    FileFacts facts;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t id = readBE32(&file[at]);
        const uint32_t size = readBE32(&file[at + 4]);
        const uint8_t* data = &file[at + 8];
        if (id == 0x424D4844 && at + 8 + 20 <= file.size()) {  // BMHD
            facts.found = true;
            facts.width = readBE16(data);
            facts.height = readBE16(data + 2);
            facts.planes = data[8];
            facts.compression = data[10];
        }
        if (id == 0x434D4150) facts.colorMap = true;                                         // CMAP
        if (id == 0x43414D47 && at + 12 <= file.size()) facts.ham = readBE32(data) & 0x800;  // CAMG
        at += 8 + size + (size & 1);
    }
    return facts;
}

// Where the first difference is, for a readable failure message.
std::string firstDifference(const Bytes& ours, const Bytes& theirs, int width) {
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (ours[i] != theirs[i]) {
            const size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % size_t(width)) + ", " +
                   std::to_string(pixel / size_t(width)) + ") channel " + std::to_string(i % 3) +
                   ": ours " + std::to_string(ours[i]) + ", ilbmtoppm " + std::to_string(theirs[i]);
        }
    return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size());
}

// Loads `ilbm` through fltInfo and fltLoad and compares header and pixels with the file's
// bytes and with ilbmtoppm.
void expectSameAsPeer(const std::string& ilbm, peers::Scaling scaling = peers::Scaling::Nearest) {
    const FileFacts facts = factsOf(testfiles::readFile(ilbm));
    ASSERT_TRUE(facts.found);
    const harness::Loaded image = harness::load(ilbm);
    ASSERT_EQ(image.infoResult, SUCCESS);
    ASSERT_EQ(image.result, SUCCESS);
    EXPECT_EQ(image.info.format, FORMAT_ILBM);
    EXPECT_EQ(image.info.width, facts.width);
    EXPECT_EQ(image.info.height, facts.height);
    EXPECT_EQ(image.info.bitsPerPixel, facts.ham ? 24 : facts.planes);
    // Hold-and-modify pages are delivered as 24-bit pixels.
    const int32_t kind = facts.planes == 24 || facts.ham ? COLOR_KIND_TRUECOLOR
                         : facts.colorMap                ? COLOR_KIND_MAPPED
                                                         : COLOR_KIND_DEFAULT_PALETTE;
    EXPECT_EQ(image.info.colorKind, kind);
    EXPECT_EQ(image.bitmap.colorKind, kind);
    EXPECT_EQ(image.bitmap.colorOrder, 0);
    std::string name = facts.compression == 0 ? "" : "Run Length";
    if (facts.ham && (facts.planes == 6 || facts.planes == 8))
        name += (name.empty() ? "HAM" : " + HAM") + std::to_string(facts.planes) + " ";
    if (name.empty()) name = "No Compression";
    EXPECT_EQ(std::string(image.info.compressionName), name);
    ASSERT_EQ(image.rows.size(), size_t(facts.height));

    peers::Pnm theirs;
    ASSERT_TRUE(peers::ilbmToRgb(ilbm, &theirs, scaling));
    ASSERT_EQ(theirs.width, facts.width);
    ASSERT_EQ(theirs.height, facts.height);
    const Bytes ours = harness::toRgb(image);
    ASSERT_EQ(ours.size(), theirs.samples.size());
    EXPECT_TRUE(ours == theirs.samples) << firstDifference(ours, theirs.samples, theirs.width);
}

class PeerDecodeTest : public KernelGuardedTest {
protected:
    void SetUp() override {
        KernelGuardedTest::SetUp();
        for (const char* tool : {"ppmtoilbm", "ilbmtoppm", "ppmpat", "pnmquant"})
            if (!peers::available(tool)) GTEST_SKIP() << tool << " is not installed (netpbm)";
    }
    void TearDown() override {
        for (const std::string& path : made_) testfiles::removeFile(path);
        KernelGuardedTest::TearDown();
    }
    std::string temp(const std::string& stem) {
        made_.push_back(testfiles::tempPath(stem));
        return made_.back();
    }
    // A test picture, reduced to `colors` colours when that is not 0.
    std::string picture(const std::string& pattern, int width, int height, int colors) {
        const std::string full = temp("picture.ppm");
        const std::string line =
            "ppmpat -" + pattern + " " + std::to_string(width) + " " + std::to_string(height);
        EXPECT_EQ(peers::run(line, full), 0);
        if (colors == 0) return full;
        const std::string reduced = temp("reduced.ppm");
        EXPECT_EQ(
            peers::run("pnmquant " + std::to_string(colors) + " " + peers::quote(full), reduced),
            0);
        return reduced;
    }
    std::string encode(const std::string& ppm, const std::string& options) {
        const std::string ilbm = temp("peer.iff");
        EXPECT_EQ(peers::run("ppmtoilbm " + options + " " + peers::quote(ppm), ilbm), 0);
        return ilbm;
    }

private:
    std::vector<std::string> made_;
};

TEST_F(PeerDecodeTest, ColourMappedPagesOfOneToEightPlanes) {
    for (int planes = 1; planes <= 8; ++planes)
        for (const char* compression : {"-compress", "-nocompress"}) {
            SCOPED_TRACE(testing::Message() << planes << " planes " << compression);
            const std::string ppm = picture("tartan", 45, 23, 1 << planes);
            const std::string options = "-maxplanes " + std::to_string(planes) + " -fixplanes " +
                                        std::to_string(planes) + " " + compression;
            const std::string ilbm = encode(ppm, options);
            EXPECT_EQ(factsOf(testfiles::readFile(ilbm)).planes, planes);
            expectSameAsPeer(ilbm);
        }
}

TEST_F(PeerDecodeTest, TrueColourAndHoldAndModify) {
    struct Variant {
        const char* options;
        int planes;
    };
    const Variant variants[] = {
        {"-24force", 24}, {"-24force -nocompress", 24}, {"-ham6", 6}, {"-ham6 -nocompress", 6},
        {"-ham8", 8},     {"-ham8 -nocompress", 8},
    };
    for (const Variant& v : variants)
        for (const char* pattern : {"camo", "tartan"}) {
            SCOPED_TRACE(testing::Message() << v.options << " " << pattern);
            const std::string ilbm = encode(picture(pattern, 67, 19, 0), v.options);
            EXPECT_EQ(factsOf(testfiles::readFile(ilbm)).planes, v.planes);
            expectSameAsPeer(ilbm);
        }
}

TEST_F(PeerDecodeTest, WidthsAroundTheWordBoundaries) {
    for (int width : {1, 15, 16, 17, 31, 32, 33, 127, 129})
        for (const char* options : {"-maxplanes 5 -fixplanes 5", "-24force", "-ham6"}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " " << options);
            expectSameAsPeer(encode(picture("madras", width, 3, 32), options));
        }
}

// A page without a colour map: ilbmtoppm shows the values as a grey ramp, as the kernel's
// default palette does. The stand-in kernel's ramp is v x 255 / max rounded down, the greys
// ilbmtoppm gives hold-and-modify pages without a map, so the PPM's values are brought to 8 bits
// the same way. ppmtoilbm always writes a map, so it is cut out of its file.
TEST_F(PeerDecodeTest, PageWithoutColourMapShowsTheDefaultPalette) {
    for (int planes : {1, 3, 8}) {
        SCOPED_TRACE(testing::Message() << planes << " planes");
        const std::string ilbm = encode(
            picture("tartan", 40, 9, 1 << planes),
            "-maxplanes " + std::to_string(planes) + " -fixplanes " + std::to_string(planes));
        const Bytes stripped = iff::withoutChunks(testfiles::readFile(ilbm), "CMAP");
        testfiles::writeFile(ilbm, stripped);
        ASSERT_FALSE(factsOf(stripped).colorMap);
        expectSameAsPeer(ilbm, peers::Scaling::RoundDown);
    }
}

// ppmtoilbm also writes hold-and-modify pages of 3 to 5 and 7 planes. They are read as
// ilbmtoppm reads them (the control code in the two highest planes, the data in the others),
// reported and delivered as 24-bit pixels.
TEST_F(PeerDecodeTest, HoldAndModifyOfThreeToSevenPlanes) {
    for (int planes : {3, 4, 5, 7}) {
        SCOPED_TRACE(testing::Message() << planes << " planes");
        expectSameAsPeer(encode(picture("camo", 37, 11, 0),
                                "-hamplanes " + std::to_string(planes) + " -hamforce"));
    }
}

// ppmtoilbm's direct-colour pages (a DCOL chunk, no colour map): 24-bit pixels, as ilbmtoppm
// shows them, for equal and unequal bit counts.
TEST_F(PeerDecodeTest, DirectColourPagesAsIlbmtoppmShowsThem) {
    for (const char* bits : {"4 4 4", "5 5 5", "5 6 5", "3 5 4", "8 8 8"}) {
        SCOPED_TRACE(bits);
        const std::string ilbm =
            encode(picture("camo", 37, 11, 0), std::string("-dcforce -dcbits ") + bits);
        const harness::Loaded image = harness::load(ilbm);
        ASSERT_EQ(image.result, SUCCESS);
        EXPECT_EQ(image.info.bitsPerPixel, 24);
        EXPECT_EQ(image.info.colorKind, COLOR_KIND_TRUECOLOR);
        EXPECT_EQ(image.bitmap.palette, 0u);
        peers::Pnm theirs;
        ASSERT_TRUE(peers::ilbmToRgb(ilbm, &theirs));
        EXPECT_TRUE(harness::toRgb(image) == theirs.samples);
    }
}

}  // namespace
