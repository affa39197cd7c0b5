// The stand-in kernel: file semantics the module relies on, palettes, colour order, faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "kernel/kernel_api.h"
#include "kernel/kernel_faults.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

class KernelFiles : public KernelGuardedTest {
protected:
    KernelFile create(const std::string& path) {
        return kernelOpen(path.c_str(), 0x8302, KERNEL_PERMIT_WRITE);
    }
};

TEST_F(KernelFiles, CreatedFileIsReadableAndWritableByItsOwner) {
    const std::string path = testfiles::tempPath("perm.bin");
    const KernelFile file = create(path);
    ASSERT_GE(file, 0);
    kernelClose(file);
#if !defined(_WIN32)
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0600, 0600u);
#endif
    const KernelFile again = kernelOpen(path.c_str(), 0x8002, KERNEL_PERMIT_WRITE);
    EXPECT_GE(again, 0);
    kernelClose(again);
}

TEST_F(KernelFiles, MissingFileWithoutCreateIsNotOpened) {
    const std::string path = testfiles::tempPath("missing.bin");
    EXPECT_EQ(kernelOpen(path.c_str(), 0x8002, KERNEL_PERMIT_WRITE), -1);
    EXPECT_FALSE(testfiles::fileExists(path));
}

TEST_F(KernelFiles, SeekPastEndWriteExtendsAndZeroCountWriteTruncates) {
    const std::string path = testfiles::tempPath("seek.bin");
    const KernelFile file = create(path);
    ASSERT_GE(file, 0);
    EXPECT_EQ(kernelWrite(file, "abcdef", 6), 6);
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_CUR), 6);
    EXPECT_EQ(kernelSeek(file, 10, KERNEL_SEEK_SET), 10);
    EXPECT_EQ(kernelWrite(file, "z", 1), 1);
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_END), 11);
    EXPECT_EQ(kernelSeek(file, -8, KERNEL_SEEK_CUR), 3);
    EXPECT_EQ(kernelWrite(file, "", 0), 0);  // the file now ends at 3
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_END), 3);
    EXPECT_EQ(kernelSeek(file, -4, KERNEL_SEEK_SET), -1);
    char buffer[8] = {};
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), 0);
    EXPECT_EQ(kernelRead(file, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_EQ(kernelRead(file, buffer, 8), 0);
    kernelClose(file);
    EXPECT_EQ(testfiles::readFile(path).size(), 3u);
}

TEST_F(KernelFiles, SeekBeyondThirtyTwoBitsIsRefusedWherePositionStays) {
    const std::string path = testfiles::tempPath("far.bin");
    const KernelFile file = create(path);
    ASSERT_GE(file, 0);
    EXPECT_EQ(kernelWrite(file, "abcdef", 6), 6);
    EXPECT_EQ(kernelSeek(file, 4, KERNEL_SEEK_SET), 4);
    EXPECT_EQ(kernelSeek(file, INT32_MAX, KERNEL_SEEK_END), -1);
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_CUR), 4);
    EXPECT_EQ(kernelSeek(file, INT32_MAX, KERNEL_SEEK_SET), INT32_MAX);
    EXPECT_EQ(kernelSeek(file, 1, KERNEL_SEEK_CUR), -1);
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_CUR), INT32_MAX);
    EXPECT_EQ(kernelSeek(file, -INT32_MAX, KERNEL_SEEK_CUR), 0);
    kernelClose(file);
    EXPECT_EQ(testfiles::readFile(path).size(), 6u);
}

// A read-only handle reads ahead in blocks; what it delivers and where it stands must be what
// the file says, whatever the mix of reads and moves. A handle onto part of a file behaves as
// a file holding just that part, with nothing of the bytes around it.
TEST_F(KernelFiles, ReadOnlyHandleReadsAndMovesLikeTheFile) {
    const std::string path = testfiles::tempPath("reads.bin");
    testfiles::Bytes whole(300100);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = uint8_t(i * 7 + i / 251);
    testfiles::writeFile(path, whole);
    const struct {
        int32_t offset, length;  // length -1: kernelOpen on the whole file
    } handles[] = {{0, -1}, {77, 300000}, {0, 300000}};
    for (const auto& h : handles) {
        SCOPED_TRACE(testing::Message() << "part at " << h.offset << " of " << h.length);
        const testfiles::Bytes content =
            h.length < 0
                ? whole
                : testfiles::Bytes(whole.begin() + h.offset, whole.begin() + h.offset + h.length);
        const KernelFile file =
            h.length < 0 ? kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ)
                         : kernelOpenPart(path.c_str(), h.offset, h.length);
        ASSERT_GE(file, 0);
        struct Step {
            int32_t seek, origin;  // origin -1: no move
            int32_t count, expectedStart, expectedCount;
        };
        const int32_t size = int32_t(content.size());
        const Step steps[] = {
            {0, -1, 100, 0, 100},
            {-30, KERNEL_SEEK_CUR, 50, 70, 50},  // back into what was read ahead
            {0, -1, 24005, 120, 24005},          // on past the block
            {-20000, KERNEL_SEEK_CUR, 10, 4125, 10},
            {-5, KERNEL_SEEK_END, 10, size - 5, 5},  // short only at the end
            {0, -1, 10, size, 0},
            {1000, KERNEL_SEEK_SET, 200000, 1000, 200000},  // larger than a block
            {size - 100, KERNEL_SEEK_SET, 200000, size - 100, 100},
            {size + 50, KERNEL_SEEK_SET, 10, size + 50, 0},  // past the end
            {12, KERNEL_SEEK_SET, 12, 12, 12},
        };
        testfiles::Bytes buffer(210000);
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message()
                         << "read " << step.count << " at " << step.expectedStart);
            if (step.origin >= 0) {
                EXPECT_EQ(kernelSeek(file, step.seek, step.origin), step.expectedStart);
            }
            ASSERT_EQ(kernelRead(file, buffer.data(), step.count), step.expectedCount);
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + step.expectedCount,
                                   content.begin() + std::min(step.expectedStart, size)));
            EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_CUR),
                      step.expectedStart + step.expectedCount);
        }
        EXPECT_EQ(kernelWrite(file, "x", 1), -1);  // read only
        EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_CUR), 24);
        EXPECT_EQ(kernelCountersGet().liveFiles, before_.liveFiles + 1);
        kernelClose(file);
    }
    // A small part reads ahead in a block of its own size: first near its end, then from its
    // start, which fills the whole block.
    const KernelFile small = kernelOpenPart(path.c_str(), 10, 3000);
    ASSERT_GE(small, 0);
    testfiles::Bytes buffer(3000);
    EXPECT_EQ(kernelSeek(small, -10, KERNEL_SEEK_END), 2990);
    EXPECT_EQ(kernelRead(small, buffer.data(), 100), 10);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, whole.begin() + 3000));
    EXPECT_EQ(kernelSeek(small, 0, KERNEL_SEEK_SET), 0);
    EXPECT_EQ(kernelRead(small, buffer.data(), 100), 100);
    EXPECT_EQ(kernelRead(small, buffer.data() + 100, 2900), 2900);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), whole.begin() + 10));
    kernelClose(small);
    // A part must lie inside the 32-bit file range.
    EXPECT_EQ(kernelOpenPart(path.c_str(), -1, 10), -1);
    EXPECT_EQ(kernelOpenPart(path.c_str(), INT32_MAX - 5, 10), -1);
    EXPECT_EQ(kernelOpenPart(testfiles::tempPath("missing.bin").c_str(), 0, 10), -1);
    EXPECT_EQ(kernelCountersGet().liveFiles, before_.liveFiles);
}

TEST_F(KernelFiles, FaultPlanFailsOrShortensTheChosenCall) {
    const std::string path = testfiles::tempPath("fault.bin");
    testfiles::writeFile(path, {1, 2, 3, 4, 5, 6, 7, 8});
    const KernelFile file = kernelOpen(path.c_str(), 0x8000, KERNEL_PERMIT_READ);
    ASSERT_GE(file, 0);
    uint8_t buffer[8];
    kernelFaultArm(KERNEL_OP_READ, 2, KERNEL_FAULT_SHORT);
    EXPECT_EQ(kernelRead(file, buffer, 2), 2);
    EXPECT_EQ(kernelRead(file, buffer, 4), 2);  // the second read comes up short
    EXPECT_TRUE(kernelFaultFired());
    kernelFaultReset();
    kernelFaultArm(KERNEL_OP_SEEK, 1, KERNEL_FAULT_FAIL);
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), -1);
    kernelFaultArm(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL);
    EXPECT_EQ(kernelAlloc(16), nullptr);
    void* memory = kernelAlloc(0);  // every allocation, even of 0 bytes, pairs with a free
    EXPECT_NE(memory, nullptr);
    EXPECT_EQ(kernelCountersGet().liveAllocations, before_.liveAllocations + 1);
    kernelFree(memory);
    kernelClose(file);
}

// A full disk from the second write on: bytes within the file are still overwritten, bytes
// that would lengthen it are refused (a short write, or a failure when none fits), and the
// 0-byte write still sets the end of the file.
TEST_F(KernelFiles, FullDiskRefusesOnlyTheBytesThatLengthenTheFile) {
    const std::string path = testfiles::tempPath("full.bin");
    testfiles::writeFile(path, {1, 2, 3, 4, 5, 6, 7, 8});
    const KernelFile file =
        kernelOpen(path.c_str(), 0x8000 | KERNEL_OPEN_READ_WRITE, KERNEL_PERMIT_WRITE);
    ASSERT_GE(file, 0);
    kernelFaultArmFrom(KERNEL_OP_WRITE, 2, KERNEL_FAULT_NO_SPACE);
    const uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(kernelSeek(file, 8, KERNEL_SEEK_SET), 8);
    EXPECT_EQ(kernelWrite(file, bytes, 2), 2);  // the first write is not armed
    EXPECT_FALSE(kernelFaultFired());
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), 0);
    EXPECT_EQ(kernelWrite(file, bytes, 4), 4);  // within the file
    EXPECT_FALSE(kernelFaultFired());
    EXPECT_EQ(kernelSeek(file, 7, KERNEL_SEEK_SET), 7);
    EXPECT_EQ(kernelWrite(file, bytes, 4), 3);  // three bytes up to the end, one refused
    EXPECT_TRUE(kernelFaultFired());
    EXPECT_EQ(kernelWrite(file, bytes, 1), -1);  // at the end: nothing fits
    EXPECT_EQ(kernelSeek(file, 6, KERNEL_SEEK_SET), 6);
    EXPECT_EQ(kernelWrite(file, bytes, 0), 0);
    kernelFaultReset();
    kernelClose(file);
    EXPECT_EQ(testfiles::readFile(path), (testfiles::Bytes{9, 9, 9, 9, 5, 6}));
}
TEST(KernelPalettes, DefaultPaletteIsAGreyRampAndEntriesReadBack) {
    const KernelPalette grey = kernelDefaultPalette(2);
    ASSERT_NE(grey, 0u);
    KernelColor entries[4];
    EXPECT_EQ(kernelGetPaletteEntries(grey, 0, 4, entries), 4);
    const uint8_t expected[4] = {0, 85, 170, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].red, expected[i]);
        EXPECT_EQ(entries[i].green, expected[i]);
        EXPECT_EQ(entries[i].blue, expected[i]);
    }
    const KernelColor own[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    const KernelPalette made = kernelCreatePalette(own, 2);
    EXPECT_EQ(kernelPaletteSize(made), 2);
    EXPECT_EQ(kernelGetPaletteEntries(made, 0, 2, entries), 2);
    EXPECT_EQ(entries[1].blue, 4);
    EXPECT_EQ(entries[1].red, 6);
    kernelReleasePalette(grey);
    kernelReleasePalette(made);
    EXPECT_EQ(kernelPaletteSize(made), 0);
}

TEST(KernelColorOrder, SwapsRedAndBlueOf24BitPixelsAndBack) {
    uint8_t pixels[2][8] = {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}};
    KernelBitmap bitmap{};
    bitmap.width = 2;
    bitmap.height = 2;
    bitmap.bitsPerPixel = 24;
    bitmap.bytesPerLine = 8;
    bitmap.pixels = &pixels[0][0];
    kernelChangeOrder(0, &bitmap, KERNEL_ORDER_SWAPPED);
    EXPECT_EQ(bitmap.colorOrder, KERNEL_ORDER_SWAPPED);
    EXPECT_EQ(pixels[0][0], 3);
    EXPECT_EQ(pixels[1][5], 10);
    EXPECT_EQ(pixels[0][6], 0);  // padding untouched
    kernelChangeOrder(0, &bitmap, KERNEL_ORDER_NATIVE);
    EXPECT_EQ(pixels[0][0], 1);
    EXPECT_EQ(pixels[1][5], 12);
}

}  // namespace
