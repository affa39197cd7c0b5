// Moving a file's tail in place: the bytes land where asked, in one block from the kernel as
// large as the move, or in smaller ones when the kernel refuses it, down to the mover's own
// 1 KiB; failures are reported, and an upward move puts the file back when one happens.
// Copying a range inside the file puts its source back when a call fails.
#include "container/byte_mover.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/kernel_api.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes numbered(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

// What the file should hold: the tail from `from` placed at `to`; the gap an upward move opens
// is undefined, so the expectation copies it from `actual`.
Bytes expectedMove(const Bytes& before, size_t from, size_t to, const Bytes& actual) {
    Bytes expected(before.begin(), before.begin() + std::min(from, to));
    if (to > from) expected.insert(expected.end(), actual.begin() + from, actual.begin() + to);
    expected.insert(expected.end(), before.begin() + from, before.end());
    return expected;
}

struct Move {
    size_t length, from, to;
};

class ByteMover : public KernelGuardedTest {
protected:
    // Runs one move on a file holding `before`; returns the result and the file afterwards.
    // `counts` gets the kernel calls of the move itself.
    Result run(const Bytes& before, const Move& move, Bytes* after, bool* unchanged,
               KernelCounters* counts = nullptr) {
        const std::string path = testfiles::tempPath("move.bin");
        testfiles::writeFile(path, before);
        const int32_t file = pagefix::openForUpdate(path);
        EXPECT_GE(file, 0);
        const Result result = moveFileBytes(file, int32_t(move.from), int32_t(move.to), unchanged);
        if (counts) *counts = kernelCountersGet();
        kernelFaultReset();
        kernelClose(file);
        *after = testfiles::readFile(path);
        return result;
    }
};

TEST_F(ByteMover, MovesTheTailUpAndDownByAnyAmount) {
    const Move moves[] = {
        {3000, 0, 1500}, {3000, 1000, 2500}, {5000, 3, 4100},  {5000, 4997, 5000},
        {3000, 1500, 0}, {5000, 4100, 3},    {5000, 5000, 12}, {2048, 1024, 1023},
        {100, 10, 11},   {100, 11, 10},      {0, 0, 0},        {4000, 17, 17},
    };
    for (const Move& move : moves) {
        const Bytes before = numbered(move.length);
        Bytes after;
        bool unchanged = false;
        kernelFaultReset();
        ASSERT_EQ(run(before, move, &after, &unchanged), SUCCESS)
            << move.length << ": " << move.from << " -> " << move.to;
        EXPECT_EQ(after, expectedMove(before, move.from, move.to, after))
            << move.length << ": " << move.from << " -> " << move.to;
    }
}

// The block is the kernel's, as large as the tail (or the gap an upward move opens); when the
// kernel refuses it, half of it, and so on down to the mover's own 1 KiB, which needs no memory.
TEST_F(ByteMover, CopiesInTheLargestBlockTheKernelGives) {
    enum Memory { Plenty, NoneAbove2KiB, FirstRefused, None };
    struct Case {
        Move move;
        Memory memory;
        int64_t reads, allocations;
    } cases[] = {
        // An upward move of a 3000-byte tail by 1500: one block of 3000 bytes; of 1500 bytes
        // (3000 refused); or three of 1024, 1024 and 952 bytes.
        {{3000, 0, 1500}, Plenty, 1, 1},       {{3000, 0, 1500}, NoneAbove2KiB, 2, 2},
        {{3000, 0, 1500}, FirstRefused, 2, 2}, {{3000, 0, 1500}, None, 3, 2},
        {{3000, 2000, 0}, Plenty, 1, 0},  // 1000 bytes: the mover's own block
        {{4096, 0, 1}, Plenty, 1, 1},          {{4096, 0, 1}, None, 4, 2},  // 4096 and 2048 refused
        {{500, 200, 200}, Plenty, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes after;
        kernelFaultReset();
        if (c.memory == NoneAbove2KiB) kernelFaultLimitAlloc(2048);
        if (c.memory == FirstRefused) kernelFaultArm(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL);
        if (c.memory == None) kernelFaultArmFrom(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL);
        KernelCounters counters{};
        const Bytes before = numbered(c.move.length);
        const std::string what = std::to_string(c.move.from) + " -> " + std::to_string(c.move.to) +
                                 ", memory " + std::to_string(int(c.memory));
        ASSERT_EQ(run(before, c.move, &after, nullptr, &counters), SUCCESS) << what;
        EXPECT_EQ(after, expectedMove(before, c.move.from, c.move.to, after)) << what;
        EXPECT_EQ(counters.calls[KERNEL_OP_READ], c.reads) << what;
        EXPECT_EQ(counters.calls[KERNEL_OP_ALLOC], c.allocations) << what;
        if (c.move.from == c.move.to) {
            EXPECT_EQ(counters.calls[KERNEL_OP_WRITE], 0);
        }
    }
}

TEST_F(ByteMover, EveryKernelFailureIsReportedAndUpwardMovesUndoThemselves) {
    const Move moves[] = {{3000, 100, 1600}, {3000, 2500, 2600}, {3000, 1600, 100}};
    // In one block from the kernel, and in 1 KiB blocks (none larger to be had).
    for (const uint32_t largest : {0u, uint32_t(MOVE_BLOCK_SIZE)})
        for (const Move& move : moves) {
            const Bytes before = numbered(move.length);
            Bytes after;
            kernelFaultReset();
            kernelFaultLimitAlloc(largest);
            KernelCounters counts{};
            ASSERT_EQ(run(before, move, &after, nullptr, &counts), SUCCESS);
            for (KernelOp op : {KERNEL_OP_READ, KERNEL_OP_WRITE, KERNEL_OP_SEEK}) {
                for (int64_t nth = 1; nth <= counts.calls[op]; ++nth) {
                    for (KernelFault fault : {KERNEL_FAULT_FAIL, KERNEL_FAULT_SHORT}) {
                        if (op == KERNEL_OP_SEEK && fault == KERNEL_FAULT_SHORT) continue;
                        kernelFaultReset();
                        kernelFaultLimitAlloc(largest);
                        kernelFaultArm(op, nth, fault);
                        bool unchanged = false;
                        const Result result = run(before, move, &after, &unchanged);
                        const std::string where = std::to_string(move.from) + " -> " +
                                                  std::to_string(move.to) + ", largest block " +
                                                  std::to_string(largest) + ", op " +
                                                  std::to_string(op) + " #" + std::to_string(nth) +
                                                  (fault == KERNEL_FAULT_SHORT ? " short" : "");
                        // A transfer cut short is a failure like any other; only the zero-byte
                        // write that ends the file has nothing to cut short.
                        if (fault == KERNEL_FAULT_SHORT && result == SUCCESS) {
                            EXPECT_EQ(after, expectedMove(before, move.from, move.to, after))
                                << where;
                            continue;
                        }
                        EXPECT_NE(result, SUCCESS) << where;
                        if (move.to > move.from) {
                            EXPECT_TRUE(unchanged) << where;
                        }
                        if (unchanged) {
                            EXPECT_EQ(after, before) << where;
                        }
                    }
                }
            }
        }
}

// A range copied inside the file by a distance below, at and above a block, either way: it
// lands where asked, and with any one kernel call failing the copy is reported and the source
// range gets its bytes back. Nothing outside the two ranges is ever touched.
TEST_F(ByteMover, AFailedRangeCopyPutsTheSourceBack) {
    struct Case {
        int32_t from, length, to;
    } cases[] = {
        {500, 2100, 400}, {400, 2100, 500}, {1100, 1500, 76}, {76, 1500, 1100}, {0, 1000, 2000}};
    const Bytes before = numbered(3200);
    // Copies c once, with `arm` setting up the faults; `counts` gets the calls made.
    // Through the mover's own 1 KiB block, and through one of 4 KiB that holds every range.
    for (const int64_t blockSize : {int64_t(0), int64_t(4096)}) {
        auto copy = [&](const Case& c, Bytes* after, bool* restored, KernelCounters* counts) {
            const std::string path = testfiles::tempPath("range.bin");
            testfiles::writeFile(path, before);
            const int32_t file = pagefix::openForUpdate(path);
            EXPECT_GE(file, 0);
            MoveBlock block;
            takeMoveBlock(&block, blockSize);
            const Result result = moveRange(file, block, c.from, c.length, c.to, restored);
            releaseMoveBlock(&block);
            if (counts) *counts = kernelCountersGet();
            kernelFaultReset();
            kernelClose(file);
            *after = testfiles::readFile(path);
            return result;
        };
        for (const Case& c : cases) {
            const auto low = size_t(std::min(c.from, c.to)),
                       high = size_t(std::max(c.from, c.to) + c.length);
            auto outsideKept = [&](const Bytes& after) {
                return after.size() == before.size() &&
                       std::equal(before.begin(), before.begin() + long(low), after.begin()) &&
                       std::equal(before.begin() + long(high), before.end(),
                                  after.begin() + long(high));
            };
            auto rangeAt = [&](const Bytes& after, int32_t at) {
                return std::equal(before.begin() + c.from, before.begin() + c.from + c.length,
                                  after.begin() + at);
            };
            const std::string name = std::to_string(c.from) + " -> " + std::to_string(c.to) +
                                     ", block " + std::to_string(blockSize);
            KernelCounters counts{};
            Bytes after;
            bool restored = false;
            kernelFaultReset();
            ASSERT_EQ(copy(c, &after, &restored, &counts), SUCCESS) << name;
            EXPECT_TRUE(outsideKept(after) && rangeAt(after, c.to)) << name;
            for (KernelOp op : {KERNEL_OP_READ, KERNEL_OP_WRITE, KERNEL_OP_SEEK}) {
                for (int64_t nth = 1; nth <= counts.calls[op]; ++nth) {
                    for (KernelFault fault : {KERNEL_FAULT_FAIL, KERNEL_FAULT_SHORT}) {
                        const std::string where = name + ", op " + std::to_string(op) + " #" +
                                                  std::to_string(nth) +
                                                  (fault == KERNEL_FAULT_SHORT ? " short" : "");
                        kernelFaultArm(op, nth, fault);
                        restored = false;
                        const Result result = copy(c, &after, &restored, nullptr);
                        EXPECT_NE(result, SUCCESS) << where;
                        EXPECT_TRUE(outsideKept(after)) << where;
                        EXPECT_TRUE(restored && rangeAt(after, c.from)) << where;
                    }
                }
            }
        }
    }
}

}  // namespace
