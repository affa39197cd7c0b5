// Locating pages: numbering, ranges that are exactly a page's bytes, and malformed files that
// must end the walk with a code instead of a wrong range or an endless scan.
#include "container/page_index.h"

#include <gtest/gtest.h>

#include "kernel/kernel_api.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using iff::Bytes;

struct Found {
    int32_t result, start, end;
};

class PageIndex : public KernelGuardedTest {
protected:
    Found find(const Bytes& file, int32_t number) {
        const std::string path = testfiles::tempPath("index.cat");
        testfiles::writeFile(path, file);
        const int32_t handle = pagefix::openForUpdate(path);
        EXPECT_GE(handle, 0);
        Found found{0, -1, -1};
        found.result = findPage(handle, number, &found.start, &found.end);
        kernelClose(handle);
        return found;
    }
};

TEST_F(PageIndex, NumbersOnlyIlbmFormsAndGivesTheirExactRanges) {
    // 1, a, 2, b, 3: the FORM of another type and the plain chunk are stepped over.
    const Bytes file = pagefix::catOf("1a2b3");
    const int32_t p1 = 12;
    const auto p2 = int32_t(p1 + pagefix::item('1').size() + pagefix::item('a').size());
    const auto p3 = int32_t(p2 + pagefix::item('2').size() + pagefix::item('b').size());
    const auto size3 = int32_t(pagefix::item('3').size());
    struct Case {
        int32_t number, result, start, end;
    } cases[] = {
        {0, 1, p1, p1 + int32_t(pagefix::item('1').size()) - 1},
        {1, 1, p1, p1 + int32_t(pagefix::item('1').size()) - 1},
        {2, 2, p2, p2 + int32_t(pagefix::item('2').size()) - 1},
        {3, 3, p3, p3 + size3 - 1},
        {5, 3, p3, p3 + size3 - 1},
        {-1, 3, p3, p3 + size3 - 1},
        {INT32_MIN, 3, p3, p3 + size3 - 1},
    };
    for (const Case& c : cases) {
        const Found found = find(file, c.number);
        EXPECT_EQ(found.result, c.result) << "page " << c.number;
        EXPECT_EQ(found.start, c.start) << "page " << c.number;
        EXPECT_EQ(found.end, c.end) << "page " << c.number;
    }
    EXPECT_EQ(find(file, -1).end + 1, int32_t(file.size()));
}

TEST_F(PageIndex, FilesWithoutPagesGiveZero) {
    EXPECT_EQ(find(pagefix::catOf(""), 1).result, 0);
    EXPECT_EQ(find(pagefix::catOf("ab"), -1).result, 0);
}

TEST_F(PageIndex, AnOddSizedItemCountsItsPadByte) {
    // A page whose contents have odd length: stored size odd, one pad byte after it.
    const Bytes odd = iff::group("FORM", "ILBM", iff::rawChunk("BODY", 3, {1, 2, 3}));
    ASSERT_EQ(odd.size() % 2, 0u);
    const Bytes file = iff::catFile({odd, pagefix::item('1')});
    const Found first = find(file, 1);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.end, 12 + int32_t(odd.size()) - 1);
    const Found second = find(file, 2);
    EXPECT_EQ(second.result, 2);
    EXPECT_EQ(second.start, first.end + 1);
}

TEST_F(PageIndex, MalformedItemsEndTheWalkWithBadFormat) {
    const Bytes page = pagefix::item('1');
    const Bytes header = iff::cat({iff::id("FORM"), iff::be32(100), iff::id("ILBM")});
    struct Case {
        const char* what;
        Bytes tail;  // after a good first page
    } cases[] = {
        {"header cut after 1 byte", Bytes(header.begin(), header.begin() + 1)},
        {"header cut after 11 bytes", Bytes(header.begin(), header.begin() + 11)},
        {"stored size 0", iff::cat({iff::id("FORM"), iff::be32(0), iff::id("ILBM")})},
        {"stored size 3", iff::cat({iff::id("FORM"), iff::be32(3), iff::id("ILBM")})},
        {"plain chunk of size 2", iff::cat({iff::rawChunk("ANNO", 2, {0, 0}), page})},
        {"size past the end",
         iff::cat({iff::id("FORM"), iff::be32(200), iff::id("ILBM"), Bytes(100, 0)})},
        {"odd size without its pad at the end",
         iff::cat({iff::id("FORM"), iff::be32(7), iff::id("ILBM"), Bytes(3, 0)})},
        {"size beyond 32-bit positions",
         iff::cat({iff::id("FORM"), iff::be32(0xFFFFFFFF), iff::id("ILBM")})},
        {"size reaching 2^31", iff::cat({iff::id("FORM"), iff::be32(0x7FFFFFF8), iff::id("ILBM")})},
    };
    for (const Case& c : cases) {
        const Bytes file = iff::cat({iff::catFile({page}), c.tail});
        EXPECT_EQ(find(file, -1).result, ERR_BAD_FORMAT) << c.what;
        EXPECT_EQ(find(file, 2).result, ERR_BAD_FORMAT) << c.what;
        // The page before the damage is still found: the walk stops once it has it.
        EXPECT_EQ(find(file, 1).result, 1) << c.what;
    }
    EXPECT_EQ(find(Bytes{'C', 'A', 'T', ' ', 0, 0}, 1).result, ERR_BAD_FORMAT);
}

TEST_F(PageIndex, KernelFailuresAndShortReadsAreReported) {
    const Bytes file = pagefix::catOf("1a2b3");
    const Found good = find(file, -1);
    struct Case {
        KernelOp op;
        int64_t nth;
        KernelFault fault;
        int32_t result;
    } cases[] = {
        {KERNEL_OP_READ, 1, KERNEL_FAULT_FAIL, ERR_READ},
        {KERNEL_OP_READ, 4, KERNEL_FAULT_FAIL, ERR_READ},
        {KERNEL_OP_SEEK, 1, KERNEL_FAULT_FAIL, ERR_SEEK},
        {KERNEL_OP_SEEK, 3, KERNEL_FAULT_FAIL, ERR_SEEK},
        {KERNEL_OP_READ, 2, KERNEL_FAULT_SHORT, ERR_READ},
    };
    for (const Case& c : cases) {
        const std::string path = testfiles::tempPath("faults.cat");
        testfiles::writeFile(path, file);
        const int32_t handle = pagefix::openForUpdate(path);
        ASSERT_GE(handle, 0);
        kernelFaultReset();
        kernelFaultArm(c.op, c.nth, c.fault);
        int32_t start = 0, end = 0;
        EXPECT_EQ(findPage(handle, -1, &start, &end), c.result) << c.op << "#" << c.nth;
        EXPECT_TRUE(kernelFaultFired());
        kernelFaultReset();
        kernelClose(handle);
        if (c.result >= 1) {
            EXPECT_EQ(start, good.start);
        }
    }
}

}  // namespace
