// Every file of the real sample corpus (files other projects wrote): what our rules accept
// decodes to exactly ilbmtoppm's pixels; what they refuse fails with its code and no callback
// after the failure. Where ilbmtoppm and our rules disagree, the file is listed below with the
// reason, and our rules hold.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum class Outcome {
    Refused,          // fltInfo fails with `code`, fltLoad with ERR_BAD_FORMAT, no callback
    FailsAfterRows,   // fltInfo succeeds; fltLoad delivers `rows` rows, then ERR_BAD_FORMAT
    ShortColourMap,   // decodes; pixel values beyond the file's colour map have no colour
    IgnoresSham,      // decodes as ilbmtoppm does once the SHAM chunk is taken out
};

struct Expected {
    Outcome outcome;
    int32_t code;       // Refused
    size_t rows;  // FailsAfterRows
    const char* why;
};

// Files that do not simply decode to ilbmtoppm's pixels. Every other file must.
const std::map<std::string, Expected>& exceptions() {
    static const std::map<std::string, Expected> table = {
        {"iffshow-porsche930.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0,
          "92 bytes after the FORM: the outer group must end with the file (ilbmtoppm decodes)"}},
        {"pydpainter-cycles-2020.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0,
          "odd BODY at the end of the file without its pad byte: shorter than the FORM says"}},
        {"iffshow-stone_circle.lbm",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "FORM PBM is not an ILBM page"}},
        {"serenity-serenity.lbm",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "FORM PBM is not an ILBM page"}},
        {"zigimg-sample-pbm.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "FORM PBM is not an ILBM page"}},
        {"magazine-scrolltext.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0,
          "LIST whose size overruns the file: the whole-file rule is tested before the LIST"}},
        {"grafx2-RASTERSP.IFF",
         {Outcome::Refused, ERR_READ, 0,
          "no BMHD: the chunks run out before it (ilbmtoppm prints the colour map)"}},
        {"serenity-incorrect-cmap-size.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0,
          "edited CMAP size: the chunks after it are garbage and no BODY is found"}},
        {"serenity-incorrect-uncompressed-size.iff",
         {Outcome::Refused, ERR_TOO_LARGE, 0, "BMHD claims 65535 x 65535"}},
        {"serenity-missing-body-chunk.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "cut short: smaller than its FORM"}},
        {"serenity-oss-fuzz-testcase-62033.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "FORM size far beyond the file"}},
        {"serenity-oss-fuzz-testcase-63296.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "FORM size far beyond the file"}},
        {"serenity-truncated-bmhd-chunk.iff",
         {Outcome::Refused, ERR_BAD_FORMAT, 0, "cut inside the BMHD: smaller than its FORM"}},
        {"grafx2-2PLY.IFF",
         {Outcome::FailsAfterRows, 0, 0,
          "compression 2 is read as ByteRun1; the first scanline does not unpack"}},
        {"zigimg-sample-ilbm-4bit-compressed-atari.iff",
         {Outcome::FailsAfterRows, 0, 0,
          "compression 2 is read as ByteRun1; the first scanline does not unpack"}},
        {"grafx2-TETRIS2.IFF",
         {Outcome::FailsAfterRows, 0, 1,
          "compression 2 is read as ByteRun1; the second scanline does not unpack"}},
        {"gloom-combat_ehb.iff",
         {Outcome::ShortColourMap, 0, 0,
          "EHB with 32 CMAP entries: the palette is the file's 32 (ilbmtoppm makes 64)"}},
        {"gloom-title_ehb.iff",
         {Outcome::ShortColourMap, 0, 0,
          "EHB with 32 CMAP entries: the palette is the file's 32 (ilbmtoppm makes 64)"}},
        {"dpaintjs-sham-16x4-ham6.ilbm",
         {Outcome::IgnoresSham, 0, 0,
          "the SHAM chunk's per-line palettes are not read (ilbmtoppm applies them)"}},
        {"dpaintjs-TEST_IMAGE_320x256_SHAM.iff",
         {Outcome::IgnoresSham, 0, 0,
          "the SHAM chunk's per-line palettes are not read (ilbmtoppm applies them)"}},
    };
    return table;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void expectNoCallbackAfterFailure(const harness::Loaded& image, size_t rows) {
    ASSERT_EQ(image.calls.size(), rows);
    for (size_t i = 0; i < rows; ++i) EXPECT_EQ(image.calls[i].firstRow, int32_t(i));
}

void expectPixelsOf(const harness::Loaded& image, const std::string& peerInput) {
    peers::Pnm theirs;
    ASSERT_TRUE(peers::ilbmToRgb(peerInput, &theirs));
    ASSERT_EQ(theirs.width, image.info.width);
    ASSERT_EQ(size_t(theirs.height), image.rows.size());
    EXPECT_TRUE(harness::toRgb(image) == theirs.samples) << "pixels differ from ilbmtoppm";
}

class RealSampleTest : public KernelGuardedTest,
                       public testing::WithParamInterface<std::string> {};

TEST(RealSamples, CorpusIsPresentAndEveryListedFileExists) {
    SKIP_WITHOUT_REAL_SAMPLES();
    const auto files = testfiles::realSampleFiles();
    EXPECT_GT(files.size(), 50u);
    for (const auto& entry : exceptions())
        EXPECT_TRUE(testfiles::fileExists(testfiles::realSamplesDir() + "/" + entry.first))
            << entry.first;
}

TEST_P(RealSampleTest, DecodesAsIlbmtoppmOrFailsAsOurRulesSay) {
    SKIP_WITHOUT_PEER("ilbmtoppm");
    const std::string& path = GetParam();
    const std::string name = baseName(path);
    const harness::Loaded image = harness::load(path);
    const auto listed = exceptions().find(name);
    if (listed == exceptions().end()) {
        ASSERT_EQ(image.infoResult, SUCCESS);
        ASSERT_EQ(image.result, SUCCESS);
        ASSERT_EQ(image.rows.size(), size_t(image.info.height));
        expectPixelsOf(image, path);
        return;
    }
    const Expected& e = listed->second;
    SCOPED_TRACE(e.why);
    switch (e.outcome) {
        case Outcome::Refused:
            EXPECT_EQ(image.infoResult, e.code);
            EXPECT_EQ(image.result, ERR_BAD_FORMAT);
            expectNoCallbackAfterFailure(image, 0);
            EXPECT_EQ(image.bitmap.palette, 0u);
            break;
        case Outcome::FailsAfterRows:
            EXPECT_EQ(image.infoResult, SUCCESS);
            EXPECT_STREQ(image.info.compressionName, "Run Length");
            EXPECT_EQ(image.result, ERR_BAD_FORMAT);
            expectNoCallbackAfterFailure(image, e.rows);
            break;
        case Outcome::ShortColourMap: {
            ASSERT_EQ(image.result, SUCCESS);
            ASSERT_EQ(image.rows.size(), size_t(image.info.height));
            EXPECT_LT(image.palette.size(), size_t(1) << image.info.bitsPerPixel);
            // The host cannot expand the indices beyond the map, and every pixel within
            // it is ilbmtoppm's colour.
            EXPECT_TRUE(harness::toRgb(image).empty());
            peers::Pnm theirs;
            ASSERT_TRUE(peers::ilbmToRgb(path, &theirs));
            size_t beyond = 0;
            for (int32_t y = 0; y < image.info.height; ++y)
                for (int32_t x = 0; x < image.info.width; ++x) {
                    uint8_t rgb[3];
                    if (!harness::rgbAt(image, x, y, rgb)) {
                        ++beyond;
                        continue;
                    }
                    const size_t at = 3 * (size_t(y) * size_t(theirs.width) + size_t(x));
                    ASSERT_EQ(0, memcmp(rgb, &theirs.samples[at], 3)) << x << ", " << y;
                }
            EXPECT_GT(beyond, 0u);
            break;
        }
        case Outcome::IgnoresSham: {
            ASSERT_EQ(image.result, SUCCESS);
            const std::string plain = testfiles::tempPath("plain.iff");
            testfiles::writeFile(plain,
                                 iff::withoutChunks(testfiles::readFile(path), "SHAM"));
            expectPixelsOf(image, plain);
            testfiles::removeFile(plain);
            break;
        }
    }
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = baseName(info.param);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealSampleTest,
                         testing::ValuesIn(testfiles::realSampleFiles()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealSampleTest);

}  // namespace
