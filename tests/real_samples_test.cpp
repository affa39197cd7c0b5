// Every file of the real sample corpus (files other projects wrote), against the two peers,
// netpbm's ilbmtoppm and ffmpeg:
// - a file both decode to the same pixels decodes here to those pixels;
// - a file they decode to different pixels decodes here to ilbmtoppm's, whose rules are ours
//   where they differ: a hold-and-modify row starts from black and a modified component takes
//   the data as its high bits (low bits from the pixel to the left); an extra-half-brite page
//   uses the colours its map stores as they are and computes only those it lacks; a 1-plane
//   page without colour map is black and white;
// - a file only one of them decodes decodes here to that one's pixels;
// - a file neither decodes is refused, before any row;
// except the files listed below, each with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "tests/support/host_harness.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Refusal {
    int32_t code;
    const char* why;
};

// Files that only ffmpeg decodes and that decode here to other pixels.
const std::map<std::string, const char*>& otherPixels() {
    static const std::map<std::string, const char*> table = {
        {"pydpainter-cycles-2020.iff",
         "ByteRun1 groups that run past the end of a scanline go on in the next one here; "
         "ffmpeg's pixels differ from row 12 on (ilbmtoppm refuses the file)"},
    };
    return table;
}

// Files a peer decodes that are refused here.
const std::map<std::string, Refusal>& refusals() {
    static const std::map<std::string, Refusal> table = {
        // Column runs (compression 2) that do not fill their planes exactly: refused as damaged
        // rather than delivered with pixels made up (ffmpeg shows garbage in parts). Both files
        // hold 512-byte blocks of other files in place of their own: from offset 0x200 on (the
        // command bytes of 2PLY's first plane turn into picture words there, TETRIS2's third
        // plane's data words into command bytes) and in 2PLY from 0x1600 too, where another
        // file's VDAT header stands in the second plane's data. The planes they leave whole
        // decode to the two-player screen of a Tetris game.
        {"grafx2-2PLY.IFF", {ERR_DAMAGED, "column runs that end before their planes are full"}},
        {"grafx2-TETRIS2.IFF",
         {ERR_DAMAGED,
          "column runs that go on past their third plane, and no chunk for the fourth"}},
        {"grafx2-RASTERSP.IFF",
         {ERR_DAMAGED,
          "no bitmap header and no image data: a colour map alone is no picture "
          "(ilbmtoppm shows the colour map)"}},
    };
    return table;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

enum class PeerClass { BothSame, BothDiffer, OnlyIlbmtoppm, OnlyFfmpeg, Neither };

const char* className(PeerClass c) {
    switch (c) {
        case PeerClass::BothSame:
            return "both peers decode, to the same pixels";
        case PeerClass::BothDiffer:
            return "both peers decode, to different pixels";
        case PeerClass::OnlyIlbmtoppm:
            return "only ilbmtoppm decodes";
        case PeerClass::OnlyFfmpeg:
            return "only ffmpeg decodes";
        case PeerClass::Neither:
            return "neither peer decodes";
    }
    return "?";
}

struct PeerPixels {
    PeerClass peerClass;
    peers::Pnm netpbm;
    Bytes ffmpeg;
};

PeerPixels decodeWithPeers(const std::string& path) {
    PeerPixels out;
    const bool byIlbmtoppm = peers::ilbmToRgb(path, &out.netpbm);
    const bool byFfmpeg = peers::ffmpegToRgb(path, byIlbmtoppm ? out.netpbm.width : -1,
                                             byIlbmtoppm ? out.netpbm.height : 0, &out.ffmpeg);
    out.peerClass =
        byIlbmtoppm && byFfmpeg
            ? (out.ffmpeg == out.netpbm.samples ? PeerClass::BothSame : PeerClass::BothDiffer)
        : byIlbmtoppm ? PeerClass::OnlyIlbmtoppm
        : byFfmpeg    ? PeerClass::OnlyFfmpeg
                      : PeerClass::Neither;
    return out;
}

// How many files fall in each class, and how many of those decode here.
TEST(RealSamples, CountsPerClass) {
    SKIP_WITHOUT_REAL_SAMPLES();
    SKIP_WITHOUT_PEER("ilbmtoppm");
    SKIP_WITHOUT_PEER("ffmpeg");
    std::map<PeerClass, std::pair<int, int>> counts;  // files, decoded here
    for (const std::string& path : testfiles::realSampleFiles()) {
        const PeerClass c = decodeWithPeers(path).peerClass;
        ++counts[c].first;
        if (harness::load(path).result == SUCCESS) ++counts[c].second;
    }
    std::cout << "Real samples by class (files, of which decoded here):\n";
    for (const auto& entry : counts)
        std::cout << "  " << className(entry.first) << ": " << entry.second.first << ", "
                  << entry.second.second << "\n";
    EXPECT_EQ(counts[PeerClass::Neither].second, 0);
    // The pages of column runs (compression 2) in their class: each decoded or refused as its
    // table above says.
    std::cout << "Column runs (compression 2):\n";
    for (const std::string& path : testfiles::realSampleFiles()) {
        const Bytes bytes = testfiles::readFile(path);
        const auto bmhd = std::search(bytes.begin(), bytes.end(), "BMHD", "BMHD" + 4);
        if (bmhd == bytes.end() || bytes.end() - bmhd < 19 || bmhd[18] != 2) continue;
        const std::string name = baseName(path);
        const harness::Loaded image = harness::load(path);
        std::cout << "  " << name << ": " << className(decodeWithPeers(path).peerClass) << ", "
                  << (image.result == SUCCESS
                          ? "decoded here"
                          : "refused here, reason " + std::to_string(image.reason))
                  << "\n";
        const auto refused = refusals().find(name);
        if (refused != refusals().end()) EXPECT_EQ(image.reason, refused->second.code) << name;
        else EXPECT_EQ(image.result, SUCCESS) << name;
    }
}

class RealSampleTest : public KernelGuardedTest, public testing::WithParamInterface<std::string> {};

TEST(RealSamples, CorpusIsPresentAndEveryListedFileExists) {
    SKIP_WITHOUT_REAL_SAMPLES();
    EXPECT_GT(testfiles::realSampleFiles().size(), 50u);
    for (const auto& entry : refusals())
        EXPECT_TRUE(testfiles::fileExists(testfiles::realSamplesDir() + "/" + entry.first))
            << entry.first;
}

TEST_P(RealSampleTest, DecodesAsThePeersOrAsOurRuleWhereTheyDiffer) {
    SKIP_WITHOUT_PEER("ilbmtoppm");
    SKIP_WITHOUT_PEER("ffmpeg");
    const std::string& path = GetParam();
    const std::string name = baseName(path);
    const harness::Loaded image = harness::load(path);

    const PeerPixels peer = decodeWithPeers(path);
    const PeerClass peerClass = peer.peerClass;
    const peers::Pnm& netpbm = peer.netpbm;
    SCOPED_TRACE(className(peerClass));

    const auto refused = refusals().find(name);
    if (peerClass == PeerClass::Neither || refused != refusals().end()) {
        if (refused != refusals().end()) {
            SCOPED_TRACE(refused->second.why);
            // Refused by fltInfo, or (column runs, unpacked before the first row) by fltLoad.
            const bool byInfo = image.infoResult != SUCCESS;
            EXPECT_EQ(byInfo ? image.infoReason : image.reason, refused->second.code);
            if (byInfo) {
                EXPECT_EQ(image.infoResult, hostCodeFor(refused->second.code));
            }
        } else {
            EXPECT_NE(image.infoResult, SUCCESS);
        }
        EXPECT_EQ(image.result, ERR_BAD_FORMAT);
        EXPECT_TRUE(image.calls.empty()) << "rows were delivered before the refusal";
        return;
    }
    ASSERT_EQ(image.infoResult, SUCCESS);
    ASSERT_EQ(image.result, SUCCESS);
    ASSERT_EQ(image.rows.size(), size_t(image.info.height));
    const Bytes ours = harness::toRgb(image);
    ASSERT_FALSE(ours.empty()) << "pixels that the palette cannot show";
    const auto other = otherPixels().find(name);
    if (other != otherPixels().end()) {
        EXPECT_FALSE(ours == peer.ffmpeg) << "now decodes as ffmpeg does: " << other->second;
    } else if (peerClass == PeerClass::OnlyFfmpeg) {
        EXPECT_TRUE(ours == peer.ffmpeg) << "pixels differ from ffmpeg's";
    } else {
        ASSERT_EQ(netpbm.width, image.info.width);
        EXPECT_TRUE(ours == netpbm.samples) << "pixels differ from ilbmtoppm's";
    }
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = baseName(info.param);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealSampleTest, testing::ValuesIn(testfiles::realSampleFiles()),
                         testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealSampleTest);

}  // namespace
