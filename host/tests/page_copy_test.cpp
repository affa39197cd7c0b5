// Pages copied as they are, tried on every real sample the tool reads (../shared/samples/real,
// skipped when absent): extracted into a file of its own, appended to, inserted into and
// replacing a page of a multi-page file, each page is its own FORM byte for byte, and our
// reader and ilbmtoppm decode it to the original's pixels. A page that is not of type ILBM goes
// into a multi-page file decoded and written anew, with the same pixels.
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
    std::string err;
};

ToolRun ilbm(const std::string& arguments) {
    const std::string err = testfiles::tempPath("copy-stderr");
    const std::string line =
        quote(ILBM_TOOL) + " " + arguments + " </dev/null >/dev/null 2>" + quote(err);
    const int status = std::system(line.c_str());
    const Bytes text = testfiles::readFile(err);
    testfiles::removeFile(err);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
}

uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The group at `at` as a copy holds it: its size's bytes, and the pad byte an odd size needs
// (the file's own, or 0 where the file ends without it).
Bytes groupAt(const Bytes& file, size_t at) {
    const uint32_t size = be32At(file, at + 4);
    const size_t end = std::min(file.size(), at + 8 + size_t(size));
    Bytes group(file.begin() + long(at), file.begin() + long(end));
    if (size & 1u) group.push_back(end < file.size() ? file[end] : 0);
    return group;
}

// The groups of a multi-page file's outer group, in order.
std::vector<Bytes> itemsOf(const Bytes& file) {
    std::vector<Bytes> items;
    for (size_t at = 12; at + 8 <= file.size();) {
        items.push_back(groupAt(file, at));
        at += items.back().size();
    }
    return items;
}

struct Sample {
    std::string path, name;
    Bytes form;  // the page as a copy holds it
    bool ilbm = false;
    bool peerDecodes = false;  // ilbmtoppm reads the original
};

// Every single-page sample the tool reads, its pixels included.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> found = [] {
        std::vector<Sample> list;
        for (const std::string& path : testfiles::realSampleFiles()) {
            if (ilbm("convert " + quote(path) + " - --to pam").status != 0) continue;
            const Bytes file = testfiles::readFile(path);
            if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "FORM") continue;
            Sample sample;
            sample.path = path;
            sample.name = path.substr(path.rfind('/') + 1);
            sample.form = groupAt(file, 0);
            sample.ilbm = std::string(file.begin() + 8, file.begin() + 12) == "ILBM";
            sample.peerDecodes =
                peers::available("ilbmtoppm") &&
                peers::run(quote("ilbmtoppm") + " " + quote(path) + " >/dev/null 2>&1") == 0;
            list.push_back(sample);
        }
        return list;
    }();
    return found;
}

// What our reader (through the tool, to PAM) makes of page `page` of `file`.
Bytes ourPixels(const std::string& file, uint32_t page) {
    const std::string pam = testfiles::tempPath("copy-pixels.pam");
    testfiles::removeFile(pam);
    const ToolRun run =
        ilbm("convert " + quote(file) + " " + quote(pam) + " --page " + std::to_string(page));
    EXPECT_EQ(run.status, 0) << file << " page " << page << ": " << run.err;
    const Bytes pixels = testfiles::readFile(pam);
    testfiles::removeFile(pam);
    return pixels;
}

// What ilbmtoppm makes of a single-page file.
Bytes peerPixels(const std::string& file) {
    peers::Pnm pnm;
    EXPECT_TRUE(peers::ilbmToRgb(file, &pnm)) << file;
    return pnm.samples;
}

// The multi-page file the edits start from: three small pages of our own.
Bytes startingFile() {
    std::vector<Bytes> pages;
    for (uint16_t i = 1; i <= 3; ++i) {
        std::vector<uint32_t> colours = {0x102030u * i, 0xFFFFFFu, 0x00FF00u, 0x0000FFu};
        pages.push_back(iff::ilbmPage(iff::header(uint16_t(8 * i), 3, 2, 0),
                                      Bytes(size_t(2 * 2 * 3), uint8_t(0x5A + i)), &colours));
    }
    return iff::catFile(pages);
}

class CopiedPages : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_REAL_SAMPLES();
        ASSERT_GT(samples().size(), 50u) << "fewer samples read than the corpus holds";
    }
    std::string out_ = testfiles::tempPath("copied.iff");
    std::string single_ = testfiles::tempPath("copied-single.iff");
    void TearDown() override {
        testfiles::removeFile(out_);
        testfiles::removeFile(single_);
    }
};

TEST_F(CopiedPages, ExtractedPageIsItsOwnFormAndDecodesAsTheOriginal) {
    int copied = 0;
    for (const Sample& sample : samples()) {
        testfiles::removeFile(out_);
        const ToolRun run = ilbm("convert " + quote(sample.path) + " --page 1 " + quote(out_));
        ASSERT_EQ(run.status, 0) << sample.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << sample.name;
        EXPECT_TRUE(testfiles::readFile(out_) == sample.form) << sample.name;
        EXPECT_EQ(ourPixels(out_, 1), ourPixels(sample.path, 1)) << sample.name;
        if (sample.peerDecodes) {
            EXPECT_EQ(peerPixels(out_), peerPixels(sample.path)) << sample.name;
        }
        ++copied;
    }
    std::printf("%d sample pages extracted byte for byte\n", copied);
}

struct Placement {
    const char* name;
    const char* option;  // the tool's option with its page number
    uint32_t page;       // where the copy lands among the four or three pages
    size_t pagesAfter;
};

class CopiedIntoMultiPage : public CopiedPages, public ::testing::WithParamInterface<Placement> {};

TEST_P(CopiedIntoMultiPage, EveryIlbmPageIsItsOwnFormAndTheOthersStay) {
    const Placement& placement = GetParam();
    const Bytes start = startingFile();
    const std::vector<Bytes> oldPages = itemsOf(start);
    int copied = 0, converted = 0;
    for (const Sample& sample : samples()) {
        ASSERT_TRUE(testfiles::writeFile(out_, start));
        const ToolRun run =
            ilbm("convert " + quote(sample.path) + " " + quote(out_) + " " + placement.option);
        ASSERT_EQ(run.status, 0) << sample.name << ": " << run.err;
        const std::vector<Bytes> pages = itemsOf(testfiles::readFile(out_));
        ASSERT_EQ(pages.size(), placement.pagesAfter) << sample.name;
        // The old pages the edit did not target, in their order, byte for byte.
        std::vector<Bytes> others = pages;
        others.erase(others.begin() + long(placement.page - 1));
        std::vector<Bytes> expectedOthers = oldPages;
        if (placement.pagesAfter == oldPages.size())
            expectedOthers.erase(expectedOthers.begin() + long(placement.page - 1));
        EXPECT_TRUE(others == expectedOthers) << sample.name;

        const Bytes& page = pages[placement.page - 1];
        const Bytes pixels = ourPixels(out_, placement.page);
        EXPECT_EQ(pixels, ourPixels(sample.path, 1)) << sample.name;
        if (sample.ilbm) {
            EXPECT_EQ(run.err, "") << sample.name;
            EXPECT_TRUE(page == sample.form) << sample.name << ": not the page's own FORM";
            // Taken out again, the page is what ilbmtoppm decodes as it decodes the original.
            testfiles::removeFile(single_);
            ASSERT_EQ(ilbm("convert " + quote(out_) + " --page " + std::to_string(placement.page) +
                           " " + quote(single_))
                          .status,
                      0);
            EXPECT_TRUE(testfiles::readFile(single_) == sample.form) << sample.name;
            if (sample.peerDecodes) {
                EXPECT_EQ(peerPixels(single_), peerPixels(sample.path)) << sample.name;
            }
            ++copied;
        } else {
            // Not a page of a multi-page file as it is: decoded and written anew, and said so.
            EXPECT_NE(run.err.find("decoded and written as an ILBM page"), std::string::npos)
                << sample.name << ": " << run.err;
            EXPECT_EQ(std::string(page.begin() + 8, page.begin() + 12), "ILBM") << sample.name;
            ++converted;
        }
    }
    std::printf("%s: %d sample pages copied byte for byte, %d of other types converted\n",
                placement.name, copied, converted);
}

const Placement placements[] = {
    {"appended", "--append", 4, 4},
    {"inserted", "--insert 2", 2, 4},
    {"replacing", "--replace 3", 3, 3},
};

INSTANTIATE_TEST_SUITE_P(Placements, CopiedIntoMultiPage, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<Placement>& param) {
                             return std::string(param.param.name);
                         });

// A conversion option decodes and writes the page anew, as before.
TEST_F(CopiedPages, ConversionOptionWritesThePageAnew) {
    const Sample* ham = nullptr;
    for (const Sample& sample : samples())
        if (sample.name == "iffshow-porsche930.iff") ham = &sample;
    if (ham == nullptr) GTEST_SKIP() << "iffshow-porsche930.iff is not among the samples";
    testfiles::removeFile(out_);
    ASSERT_EQ(ilbm("convert " + quote(ham->path) + " " + quote(out_) + " --bits 24").status, 0);
    const Bytes written = testfiles::readFile(out_);
    EXPECT_NE(written, ham->form);
    EXPECT_EQ(written[20 + 8], 24);  // the bitmap header's planes: a 24-bit page
    EXPECT_EQ(ourPixels(out_, 1), ourPixels(ham->path, 1));
}

}  // namespace
