// The stand-in kernel's buffered handles against a model of the file: whatever the mix of
// reads, moves, writes, cuts and injected faults, a handle reads what the file holds, and each
// write within the file is in it when its call returns (the page editor's undo depends on it).
// Writes that add to the file's end may wait, but no later than the handle's next call of
// another kind. Every case also runs with the kernel passing its calls straight on
// (ILBM_KERNEL_IO=plain), which must behave the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/kernel_api.h"
#include "kernel/kernel_faults.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::Bytes;

constexpr int32_t kNoFault = -1;

void setPlainCalls(bool plain) {
#if defined(_WIN32)
    _putenv_s("ILBM_KERNEL_IO", plain ? "plain" : "");
#else
    if (plain) setenv("ILBM_KERNEL_IO", "plain", 1);
    else unsetenv("ILBM_KERNEL_IO");
#endif
}

// Bytes that differ from those of any other seed at almost every position.
Bytes pattern(int32_t seed, int32_t count) {
    Bytes bytes(size_t(count < 0 ? 0 : count));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + uint32_t(seed) * 101 + i / 253);
    return bytes;
}

// `count` bytes of the file at `at`, read beside the kernel (fewer at the end of the file).
Bytes fileBytes(const std::string& path, int64_t at, int32_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(at);
    Bytes bytes(size_t(count), 0);
    in.read(reinterpret_cast<char*>(bytes.data()), count);
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

struct Step {
    enum Kind { Seek, Read, Write, Cut, Copy } kind;
    int32_t at;     // Seek, Copy: the position (Copy: the source)
    int32_t count;  // Read, Write, Copy: bytes
    int32_t seed;   // Write: the bytes' pattern; Copy: the destination
    int32_t fault;  // Write: a KernelFault for this call, or kNoFault
};

Step seekTo(int32_t at) { return {Step::Seek, at, 0, 0, kNoFault}; }
Step read(int32_t count) { return {Step::Read, 0, count, 0, kNoFault}; }
Step write(int32_t count, int32_t seed, int32_t fault = kNoFault) {
    return {Step::Write, 0, count, seed, fault};
}
Step cut() { return {Step::Cut, 0, 0, 0, kNoFault}; }
// A block move's step as the page editor makes it: seek, read, seek, write.
Step copy(int32_t from, int32_t to, int32_t count) {
    return {Step::Copy, from, count, to, kNoFault};
}

// The bytes of [from, from + length) moved to `to` in 1 KiB blocks, back to front when the
// destination lies above (as a page insertion moves the file's tail), else front to back.
std::vector<Step> moveInBlocks(int32_t from, int32_t length, int32_t to) {
    std::vector<Step> steps;
    for (int32_t done = 0; done < length;) {
        const int32_t count = std::min(length - done, 1024);
        const int32_t at = to > from ? length - done - count : done;
        steps.push_back(copy(from + at, to + at, count));
        done += count;
    }
    return steps;
}

// Reads the whole of a file of about `size` bytes in `count`-byte reads, forwards or backwards.
std::vector<Step> readAll(int32_t size, int32_t count, bool backwards) {
    std::vector<Step> steps;
    for (int32_t at = 0; at < size; at += count) {
        const int32_t from = backwards ? std::max(size - at - count, 0) : at;
        steps.push_back(seekTo(from));
        steps.push_back(read(backwards ? std::min(count, size - at) : count));
    }
    return steps;
}

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    const char* name;
    int32_t size;  // of the file at the start (pattern 0)
    std::vector<Step> steps;
};

// Runs the steps on a read-write handle and on the model side by side.
void runCase(const Case& c, const std::string& path) {
    Bytes model = pattern(0, c.size);
    ASSERT_TRUE(testfiles::writeFile(path, model));
    const KernelFile file =
        kernelOpen(path.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE, KERNEL_PERMIT_WRITE);
    ASSERT_GE(file, 0);
    int64_t position = 0;
    bool appended = false;  // a write added to the end since the file was last compared whole
    // After a call other than an append, the file holds every write made before it.
    const auto fileIsWhole = [&](const char* after) {
        if (!appended) return;
        appended = false;
        EXPECT_EQ(testfiles::readFile(path), model)
            << "a write at the end is not in the file after " << after;
    };
    Bytes got;
    const auto readHere = [&](int32_t count) {
        got.assign(size_t(count), 0);
        const int32_t n = kernelRead(file, got.data(), count);
        const int64_t held =
            std::max<int64_t>(0, std::min<int64_t>(count, int64_t(model.size()) - position));
        EXPECT_EQ(n, held) << "read of " << count << " at " << position;
        if (n != held) return false;
        EXPECT_TRUE(std::equal(
            got.begin(), got.begin() + n,
            model.begin() + std::ptrdiff_t(std::min<int64_t>(position, int64_t(model.size())))))
            << "read of " << count << " at " << position << " does not show the file";
        got.resize(size_t(n));
        position += n;
        fileIsWhole("a read");
        return true;
    };
    const auto writeHere = [&](const Bytes& bytes, int32_t fault) {
        const int32_t count = int32_t(bytes.size());
        int32_t expected = count;
        if (fault != kNoFault) {
            kernelFaultReset();
            kernelFaultArm(KERNEL_OP_WRITE, 1, KernelFault(fault));
            if (fault == KERNEL_FAULT_FAIL) expected = -1;
            if (fault == KERNEL_FAULT_SHORT) expected = count / 2;
            if (fault == KERNEL_FAULT_NO_SPACE) {
                const int64_t room = std::max<int64_t>(0, int64_t(model.size()) - position);
                expected = room == 0 ? -1 : int32_t(std::min<int64_t>(room, count));
            }
        }
        EXPECT_EQ(kernelWrite(file, bytes.data(), count), expected)
            << "write of " << count << " at " << position;
        kernelFaultReset();
        if (expected <= 0) return;
        const bool atEnd = position == int64_t(model.size());
        if (int64_t(model.size()) < position + expected)
            model.resize(size_t(position + expected), 0);
        std::copy(bytes.begin(), bytes.begin() + expected,
                  model.begin() + std::ptrdiff_t(position));
        position += expected;
        if (atEnd) {
            appended = true;
            return;
        }
        // Within the file nothing is held back: the bytes are in the file now, after those
        // written before them.
        EXPECT_EQ(fileBytes(path, position - expected, expected),
                  Bytes(bytes.begin(), bytes.begin() + expected))
            << "the write at " << position - expected << " is not in the file";
        fileIsWhole("a write within the file");
    };
    for (size_t i = 0; i < c.steps.size() && !testing::Test::HasFailure(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (s.kind) {
            case Step::Seek:
                EXPECT_EQ(kernelSeek(file, s.at, KERNEL_SEEK_SET), s.at);
                position = s.at;
                break;
            case Step::Read:
                readHere(s.count);
                break;
            case Step::Write:
                writeHere(pattern(s.seed, s.count), s.fault);
                break;
            case Step::Cut:
                EXPECT_EQ(kernelWrite(file, "", 0), 0);
                model.resize(size_t(position), 0);
                EXPECT_EQ(testfiles::readFile(path), model);
                appended = false;
                break;
            case Step::Copy:
                EXPECT_EQ(kernelSeek(file, s.at, KERNEL_SEEK_SET), s.at);
                position = s.at;
                if (!readHere(s.count)) break;
                EXPECT_EQ(kernelSeek(file, s.seed, KERNEL_SEEK_SET), s.seed);
                position = s.seed;
                writeHere(Bytes(got), kNoFault);
                break;
        }
    }
    EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_END), int32_t(model.size()));
    fileIsWhole("a move from the end");
    EXPECT_EQ(kernelClose(file), 0);
    EXPECT_EQ(testfiles::readFile(path), model);
}

class KernelFileBuffers : public KernelGuardedTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        KernelGuardedTest::SetUp();
        setPlainCalls(GetParam());
    }
    void TearDown() override {
        setPlainCalls(false);
        KernelGuardedTest::TearDown();
    }
};

TEST_P(KernelFileBuffers, ReadsShowEveryWriteOfTheHandleAndWritesWithinTheFileReachItInTheirCall) {
    constexpr int32_t kFile = 300000;  // larger than a block
    const Case cases[] = {
        {"reads that end just before, at and just past a block's end, and at the file's",
         5000,
         {seekTo(0), read(10), seekTo(4000), read(95), read(1), read(1), seekTo(4090), read(7),
          seekTo(4990), read(9), read(2), read(1)}},
        {"a write inside the block read, then read back across it",
         10000,
         {seekTo(0), read(100), seekTo(50), write(20, 1), seekTo(0), read(200), seekTo(60),
          read(4000)}},
        {"a write straddling the block's end, read back by reads in and past the block",
         20000,
         {seekTo(1000), read(100), seekTo(4000), write(2000, 2), seekTo(3990), read(30),
          seekTo(5990), read(30), seekTo(1000), read(6000)}},
        {"reads too large for a block go around it and see the writes",
         kFile,
         {seekTo(0), read(10), seekTo(5), write(40000, 3), seekTo(0), read(100000), seekTo(7),
          read(8)}},
        {"a write just below a block read backwards, then read back",
         20000,
         {seekTo(9000), read(1024), seekTo(7976), read(1024), seekTo(7000), write(3000, 4),
          seekTo(6000), read(1024), seekTo(6976), read(1024), seekTo(8000), read(2048)}},
        {"a page inserted: the tail moved up in 1 KiB blocks from the end, then the room written",
         kFile,
         joined({moveInBlocks(70000, kFile - 70000, 70000 + 83000),
                 {seekTo(70000), write(83000, 5)},
                 readAll(kFile + 83000, 1024, true),
                 readAll(kFile + 83000, 4000, false)})},
        {"a page deleted: the tail moved down a short distance, then the file cut", 50000,
         joined({moveInBlocks(20300, 50000 - 20300, 20000),
                 {seekTo(50000 - 300), cut()},
                 readAll(50000 - 300, 1024, false),
                 readAll(50000 - 300, 700, true)})},
        {"a short write leaves the rest of the block as the file has it",
         10000,
         {seekTo(0), read(4000), seekTo(100), write(1000, 6, KERNEL_FAULT_SHORT), seekTo(0),
          read(4000)}},
        {"a failed write changes nothing the handle reads",
         10000,
         {seekTo(0), read(4000), seekTo(100), write(1000, 7, KERNEL_FAULT_FAIL), seekTo(0),
          read(4000)}},
        {"a full disk refuses the bytes past the end, and the block does not show them",
         5000,
         {seekTo(0), read(1000), seekTo(4990), write(100, 8, KERNEL_FAULT_NO_SPACE), seekTo(4900),
          read(1000), seekTo(5000), write(10, 9, KERNEL_FAULT_NO_SPACE), seekTo(0), read(8000)}},
        {"a cut drops what the block held past the new end; a write beyond leaves zeros",
         10000,
         {seekTo(0), read(100), seekTo(1000), cut(), seekTo(0), read(4000), seekTo(2000),
          write(10, 10), seekTo(0), read(4000), seekTo(1500), read(600)}},
        {"writes at the end, read back across the old end, then more and a write inside",
         1000,
         {seekTo(1000), write(300, 12), write(5000, 13), read(10), seekTo(900), read(600),
          seekTo(6300), write(70000, 14), write(10, 15), write(20, 16), seekTo(0), write(10, 17),
          seekTo(76320), write(40, 18), seekTo(76000), cut(), write(8, 19)}},
        {"writes at the end past a gathering's room, then a page's move down over them", 3000,
         joined({{seekTo(3000)},
                 std::vector<Step>(70, write(1500, 20)),
                 moveInBlocks(2000, 3000 + 70 * 1500 - 2000, 500)})},
        {"faults among writes at the end: a refused one changes nothing, a full disk keeps what "
         "came before",
         1000,
         {seekTo(1000), write(100, 21), write(50, 22, KERNEL_FAULT_FAIL),
          write(60, 23, KERNEL_FAULT_SHORT), write(70, 24), write(80, 25, KERNEL_FAULT_NO_SPACE),
          seekTo(0), read(2000)}},
        {"a cut inside a block read backwards, then the file grown again",
         20000,
         {seekTo(10000), read(1024), seekTo(8976), read(1024), seekTo(9500), cut(), seekTo(8000),
          read(2048), seekTo(12000), write(1, 11), seekTo(9400), read(200), seekTo(8500),
          read(4000)}},
    };
    const std::string path = testfiles::tempPath("buffers.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c, path);
        testfiles::removeFile(path);
        if (HasFailure()) break;
    }
}

// A buffered handle serves reads from what it read before, so it may show bytes another
// handle has changed since (as any buffered stream); a plain one asks the file every time.
TEST_P(KernelFileBuffers, OnlyPlainCallsSeeAChangeMadeThroughAnotherHandle) {
    const bool plain = GetParam();
    const std::string path = testfiles::tempPath("beside.bin");
    ASSERT_TRUE(testfiles::writeFile(path, pattern(0, 5000)));
    for (const int32_t flags :
         {int32_t(KERNEL_OPEN_BINARY), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE}) {
        SCOPED_TRACE(flags);
        const KernelFile reader = kernelOpen(path.c_str(), flags, KERNEL_PERMIT_WRITE);
        const KernelFile writer = kernelOpen(
            path.c_str(), KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE, KERNEL_PERMIT_WRITE);
        ASSERT_GE(reader, 0);
        ASSERT_GE(writer, 0);
        uint8_t before[16], after[16];
        ASSERT_EQ(kernelRead(reader, before, 16), 16);
        const Bytes change = pattern(flags, 16);
        ASSERT_EQ(kernelWrite(writer, change.data(), 16), 16);
        ASSERT_EQ(kernelSeek(reader, 0, KERNEL_SEEK_SET), 0);
        ASSERT_EQ(kernelRead(reader, after, 16), 16);
        const Bytes seen(after, after + 16);
        EXPECT_EQ(seen, plain ? change : Bytes(before, before + 16));
        kernelClose(writer);
        kernelClose(reader);
    }
    testfiles::removeFile(path);
}

// A device that refuses every write as a full disk would: a write at its end that waits for the
// next call is reported as failed by the next call that writes (a write, a cut or the close),
// so a save that wrote it cannot succeed; a seek or read in between goes on with the file as it
// is, so the failure is never taken for a failed read or seek.
TEST_P(KernelFileBuffers, AWriteAtTheEndThatFailsLaterFailsTheNextCallThatWrites) {
#if defined(_WIN32)
    GTEST_SKIP() << "no device that refuses every write on Windows";
#endif
    const char* device = "/dev/full";
    std::ifstream probe(device);
    if (!probe) GTEST_SKIP() << "no " << device << " here";
    const bool plain = GetParam();
    enum Next { Close, SeekFromEnd, Read, ReadThenWrite, WriteInside, Cut };
    for (const Next next : {Close, SeekFromEnd, Read, ReadThenWrite, WriteInside, Cut}) {
        SCOPED_TRACE(int(next));
        const KernelFile file =
            kernelOpen(device, KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE, KERNEL_PERMIT_WRITE);
        ASSERT_GE(file, 0);
        const Bytes bytes = pattern(1, 100);
        if (plain) {
            EXPECT_EQ(kernelWrite(file, bytes.data(), 100), -1);
            EXPECT_EQ(kernelClose(file), 0);
            continue;
        }
        EXPECT_EQ(kernelWrite(file, bytes.data(), 100), 100);
        uint8_t byte = 1;
        bool reported = true;  // by the call after the write
        switch (next) {
            case Close:
                reported = false;
                break;
            case SeekFromEnd:
                EXPECT_GE(kernelSeek(file, 0, KERNEL_SEEK_END), 0);
                reported = false;
                break;
            case Read:
            case ReadThenWrite:
                EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), 0);
                EXPECT_EQ(kernelRead(file, &byte, 1), 1);  // the device's zero
                EXPECT_EQ(byte, 0);
                if (next == ReadThenWrite) {
                    EXPECT_EQ(kernelWrite(file, &byte, 1), -1);
                }
                reported = next == ReadThenWrite;
                break;
            case WriteInside:
                EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), 0);
                EXPECT_EQ(kernelWrite(file, &byte, 1), -1);
                break;
            case Cut:
                EXPECT_EQ(kernelWrite(file, "", 0), -1);
                break;
        }
        // Reported once: what failed is dropped, and the close has nothing left to put.
        EXPECT_EQ(kernelClose(file), reported ? 0 : -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernel, KernelFileBuffers, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                             return mode.param ? std::string("PlainCalls")
                                               : std::string("Buffered");
                         });

}  // namespace
