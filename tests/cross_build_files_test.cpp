// Files are the same bytes whichever build of the module wrote them, and every build reads what
// the others wrote. Each build saves the same images into ILBM_EXCHANGE_DIR/<build>/ (set by
// tests/run_all.sh, which runs the Linux and Windows suites one after the other), compares them
// byte for byte with what the other builds saved there, and loads the other builds' files. It
// also leaves its decoding of every real sample there, so the Windows build, which has no
// independent decoder to compare with, must decode them exactly as the Linux builds do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/host_harness.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::Bytes;

#if defined(_WIN32)
const char kThisBuild[] = "windows-i686";
#elif defined(__i386__)
const char kThisBuild[] = "linux-i686";
#else
const char kThisBuild[] = "linux-x86_64";
#endif
const char* const kBuilds[] = {"linux-x86_64", "linux-i686", "windows-i686"};
const char kSavedMark[] = "saved.done";
const char kDecodedMark[] = "decoded.done";

std::string exchangeDir() {
    const char* dir = std::getenv("ILBM_EXCHANGE_DIR");
    return dir != nullptr ? dir : "";
}

std::string buildDir(const std::string& build) { return exchangeDir() + "/" + build; }

// The other builds that have finished leaving their files (mark file present).
std::vector<std::string> otherBuilds(const char* mark) {
    std::vector<std::string> found;
    for (const char* build : kBuilds)
        if (build != std::string(kThisBuild) && testfiles::fileExists(buildDir(build) + "/" + mark))
            found.push_back(build);
    return found;
}

#define SKIP_WITHOUT_EXCHANGE_DIR()                                                    \
    do {                                                                               \
        if (exchangeDir().empty())                                                     \
            GTEST_SKIP() << "ILBM_EXCHANGE_DIR is not set (tests/run_all.sh sets it)"; \
    } while (0)

// One image to save: its pixels as the host hands them over, and how it is saved.
struct Picture {
    std::string name;
    harness::SaveJob job;
    int32_t bits;
};

std::vector<uint32_t> paletteColours(int32_t bits) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < (1u << bits); ++i) colours.push_back((i * 0x2F1B07u) & 0xFFFFFFu);
    return colours;
}

Picture picture(const std::string& name, int32_t width, int32_t height, int32_t bits) {
    Picture p{name, {}, bits};
    p.job.width = width;
    p.job.height = height;
    p.job.bitmapBitsPerPixel = bits;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t value = uint32_t(x * 7 + y * 13 + (x * y) % 5);
            // Runs and noise, so the packer uses both kinds of run.
            const uint32_t v = x < width / 3 ? uint32_t(y) : value;
            pixels.push_back(bits == 24 ? (v * 0x010305u) & 0xFFFFFFu : v % (1u << bits));
        }
        p.job.rows.push_back(harness::packRow(pixels, bits));
    }
    if (bits <= 8)
        for (uint32_t c : paletteColours(bits))
            p.job.palette.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    return p;
}

std::vector<Picture> pictures() {
    return {picture("one-bit", 17, 5, 1), picture("four-bit", 33, 7, 4),
            picture("eight-bit", 40, 3, 8), picture("true-colour", 19, 4, 24)};
}

// A hold-and-modify page saved with extras: 8-bit values on 6 planes, the HAM display mode, 16
// base colours as its colour map, a lores aspect and a text chunk before the body.
const char kExtendedName[] = "ham6-extras.iff";

struct ExtendedPicture {
    Picture picture = ::picture("ham6", 29, 6, 8);
    std::vector<uint8_t> colorMap;
    std::vector<uint8_t> chunks = {'A', 'N', 'N', 'O', 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o', 0};
    FltSaveExtras extras{};
    ExtendedPicture() {
        for (auto& row : picture.job.rows)
            for (uint8_t& value : row) value &= 0x3F;
        for (uint32_t c : paletteColours(4)) {
            const uint8_t entry[4] = {uint8_t(c & 0xF0), uint8_t((c >> 8) & 0xF0),
                                      uint8_t((c >> 16) & 0xF0), 0};
            colorMap.insert(colorMap.end(), entry, entry + 4);
        }
        extras.recordSize = sizeof extras;
        extras.fields =
            EXTRA_DISPLAY_MODE | EXTRA_PLANES | EXTRA_COLOR_MAP | EXTRA_ASPECT | EXTRA_CHUNKS;
        extras.displayMode = 0x800;
        extras.planeCount = 6;
        extras.xAspect = 44;
        extras.yAspect = 52;
        extras.colorCount = 16;
        extras.colorMap = colorMap.data();
        extras.chunksLength = int32_t(chunks.size());
        extras.chunks = chunks.data();
        picture.job.extras = &extras;
    }
};

// Every file a build saves: one single-page file per picture, one saved with extras, and one
// multi-page file built by appending, inserting, replacing and deleting pages.
std::vector<std::string> savedFileNames() {
    std::vector<std::string> names;
    for (const Picture& p : pictures()) names.push_back(p.name + ".iff");
    names.push_back(kExtendedName);
    names.push_back("pages.iff");
    return names;
}

// The pictures on the pages of pages.iff, in order, after the edits below.
const std::vector<std::string> kPagesOrder = {"true-colour", "four-bit", "one-bit"};

void saveAll(const std::string& dir) {
    std::vector<Picture> all = pictures();
    for (Picture& p : all)
        ASSERT_EQ(harness::save(dir + "/" + p.name + ".iff", p.job, FORMAT_ILBM, p.bits), SUCCESS);
    ExtendedPicture extended;
    ASSERT_EQ(harness::save(dir + "/" + kExtendedName, extended.picture.job, FORMAT_ILBM, 8),
              SUCCESS);
    const std::string pages = dir + "/pages.iff";
    testfiles::removeFile(pages);
    const auto add = [&](Picture& p, uint32_t pageFlags, uint32_t page) {
        return harness::save(pages, p.job, FORMAT_ILBM_CAT, p.bits, 0, pageFlags, page);
    };
    ASSERT_EQ(add(all[0], 0, 0), SUCCESS);             // one-bit
    ASSERT_EQ(add(all[2], 0, 0), SUCCESS);             // one-bit, eight-bit
    ASSERT_EQ(add(all[1], PAGE_INSERT, 2), SUCCESS);   // one-bit, four-bit, eight-bit
    ASSERT_EQ(add(all[3], PAGE_REPLACE, 1), SUCCESS);  // true-colour, four-bit, eight-bit
    ASSERT_EQ(add(all[0], 0, 0), SUCCESS);             // ..., eight-bit, one-bit
    FltDeleteRequest remove{pages.c_str(), 3};         // true-colour, four-bit, one-bit
    ASSERT_EQ(fltDeletePage(&remove), SUCCESS);
}

void expectPicture(const std::string& path, uint32_t page, const Picture& p) {
    SCOPED_TRACE(path + " page " + std::to_string(page));
    const harness::Loaded image = harness::load(path, page);
    ASSERT_EQ(image.infoResult, SUCCESS);
    ASSERT_EQ(image.result, SUCCESS);
    EXPECT_EQ(image.info.width, p.job.width);
    EXPECT_EQ(image.info.bitsPerPixel, p.bits);
    EXPECT_EQ(image.rows, p.job.rows);
    if (p.bits <= 8) {
        ASSERT_EQ(image.palette.size(), p.job.palette.size());
        for (size_t i = 0; i < p.job.palette.size(); ++i)
            EXPECT_EQ(0, std::memcmp(&image.palette[i], &p.job.palette[i], 3)) << "entry " << i;
    }
}

class CrossBuildFiles : public KernelGuardedTest {};

TEST_F(CrossBuildFiles, SavedFilesAreTheSameBytesInEveryBuild) {
    SKIP_WITHOUT_EXCHANGE_DIR();
    const std::string own = buildDir(kThisBuild);
    testfiles::makeDir(own);
    saveAll(own);
    if (HasFatalFailure()) return;
    testfiles::writeFile(own + "/" + kSavedMark, {1});
    for (const std::string& other : otherBuilds(kSavedMark))
        for (const std::string& name : savedFileNames()) {
            const Bytes mine = testfiles::readFile(own + "/" + name);
            EXPECT_FALSE(mine.empty()) << name;
            EXPECT_TRUE(mine == testfiles::readFile(buildDir(other) + "/" + name))
                << name << " differs from the one " << other << " saved";
        }
}

TEST_F(CrossBuildFiles, FilesSavedByTheOtherBuildsLoad) {
    SKIP_WITHOUT_EXCHANGE_DIR();
    const std::vector<std::string> others = otherBuilds(kSavedMark);
    if (others.empty()) GTEST_SKIP() << "no other build has saved its files yet";
    const std::vector<Picture> all = pictures();
    for (const std::string& other : others) {
        const std::string dir = buildDir(other);
        for (const Picture& p : all) expectPicture(dir + "/" + p.name + ".iff", 1, p);
        for (size_t page = 0; page < kPagesOrder.size(); ++page)
            for (const Picture& p : all)
                if (p.name == kPagesOrder[page])
                    expectPicture(dir + "/pages.iff", uint32_t(page + 1), p);
        EXPECT_EQ(harness::load(dir + "/pages.iff").info.pageCount, int32_t(kPagesOrder.size()));
        // The hold-and-modify page decodes here as the page this build saves itself.
        const harness::Loaded theirs = harness::load(dir + "/" + kExtendedName);
        const std::string own = testfiles::tempPath(kExtendedName);
        ExtendedPicture extended;
        ASSERT_EQ(harness::save(own, extended.picture.job, FORMAT_ILBM, 8), SUCCESS);
        const harness::Loaded mine = harness::load(own);
        testfiles::removeFile(own);
        ASSERT_EQ(theirs.result, SUCCESS) << other;
        EXPECT_EQ(theirs.info.bitsPerPixel, 24);
        EXPECT_EQ(theirs.rows, mine.rows) << other;
    }
}

// What a host gets from one real file: results, the file information, rows and palette.
Bytes decoding(const std::string& path) {
    const harness::Loaded image = harness::load(path);
    Bytes out;
    const auto add = [&out](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    add(&image.infoResult, 4);
    add(&image.result, 4);
    if (image.infoResult == SUCCESS) add(&image.info, sizeof image.info);
    add(&image.bitmap.colorKind, 4);
    for (const Bytes& row : image.rows) add(row.data(), row.size());
    for (const KernelColor& colour : image.palette) add(&colour, sizeof colour);
    return out;
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

TEST_F(CrossBuildFiles, RealSamplesDecodeAlikeInEveryBuild) {
    SKIP_WITHOUT_EXCHANGE_DIR();
    SKIP_WITHOUT_REAL_SAMPLES();
    const std::string own = buildDir(kThisBuild) + "/decoded";
    testfiles::makeDir(buildDir(kThisBuild));
    testfiles::makeDir(own);
    const std::vector<std::string> samples = testfiles::realSampleFiles();
    for (const std::string& path : samples)
        testfiles::writeFile(own + "/" + baseName(path) + ".bin", decoding(path));
    testfiles::writeFile(buildDir(kThisBuild) + "/" + kDecodedMark, {1});
    for (const std::string& other : otherBuilds(kDecodedMark))
        for (const std::string& path : samples) {
            const std::string name = baseName(path) + ".bin";
            EXPECT_TRUE(testfiles::readFile(own + "/" + name) ==
                        testfiles::readFile(buildDir(other) + "/decoded/" + name))
                << baseName(path) << " decodes differently in " << other;
        }
}

}  // namespace
