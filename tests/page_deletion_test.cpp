// Deleting a page: the refusals, each with the file untouched, in the order the checks run;
// the page cut out in place; every kernel failure reported.
#include <gtest/gtest.h>

#include "abi/flt_exports.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PageDeletion : public KernelGuardedTest {
protected:
    Result remove(const std::string& path, int32_t page) {
        FltDeleteRequest request{};
        request.fileName = path.c_str();
        request.pageNumber = page;
        return fltDeletePage(&request);
    }
    // The exact reason of a deletion, through fltCallWithReason (which must answer as
    // fltDeletePage does).
    Result reasonOfRemove(const std::string& path, int32_t page, Result code) {
        FltDeleteRequest request{};
        request.fileName = path.c_str();
        request.pageNumber = page;
        Result reason = 0;
        EXPECT_EQ(harness::callWithReason(FLT_OPERATION_DELETE_PAGE, &request, &reason), code);
        return reason;
    }
};

TEST_F(PageDeletion, RefusalsLeaveTheFileByteForByte) {
    const Bytes single = iff::cat({pagefix::item('1')});  // a lone FORM
    struct Case {
        const char* what;
        Bytes file;
        int32_t page;
        Result result;  // the exact reason; fltDeletePage answers with the host's code for it
    } cases[] = {
        {"page 0", pagefix::catOf("1a2b3"), 0, ERR_PAGE_OUT_OF_RANGE},
        {"page -1", pagefix::catOf("1a2b3"), -1, ERR_PAGE_OUT_OF_RANGE},
        {"beyond the count", pagefix::catOf("1a2b3"), 4, ERR_PAGE_OUT_OF_RANGE},
        {"largest number", pagefix::catOf("123"), INT32_MAX, ERR_PAGE_OUT_OF_RANGE},
        {"the only page", pagefix::catOf("a2b"), 1, ERR_LAST_PAGE},
        {"past the only page", pagefix::catOf("2"), 2, ERR_PAGE_OUT_OF_RANGE},
        {"no pages", pagefix::catOf("ab"), 1, ERR_PAGE_OUT_OF_RANGE},
        // Bytes after the outer group (transfer padding), or a group reaching past the file:
        // a cut would lose them or work on bytes that are not there.
        {"bytes after the outer group", iff::cat({pagefix::catOf("12"), Bytes(128, 0x1A)}), 1,
         ERR_OUTER_GROUP_LENGTH},
        {"a part of a header after the outer group", iff::cat({pagefix::catOf("12"), {'F', 'O'}}),
         1, ERR_OUTER_GROUP_LENGTH},
        {"outer group cut short",
         [] {
             Bytes f = pagefix::catOf("12");
             f.resize(f.size() - 2);
             return f;
         }(),
         1, ERR_OUTER_GROUP_LENGTH},
        {"single-page file", single, 1, ERR_BAD_FORMAT},
        {"shorter than an identifier", {'C', 'A', 'T'}, 1, ERR_BAD_FORMAT},
        {"empty file", {}, 1, ERR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        const std::string path = testfiles::tempPath("refuse.cat");
        testfiles::writeFile(path, c.file);
        kernelFaultReset();
        const Result code = remove(path, c.page);
        EXPECT_EQ(code, hostCodeFor(c.result)) << c.what;
        EXPECT_EQ(reasonOfRemove(path, c.page, code), c.result) << c.what;
        EXPECT_EQ(kernelCountersGet().calls[KERNEL_OP_WRITE], 0) << c.what;
        EXPECT_TRUE(testfiles::readFile(path) == c.file) << c.what;
    }
}

TEST_F(PageDeletion, MissingFileOrNameIsRefusedAndNothingCreated) {
    const std::string path = testfiles::tempPath("missing.cat");
    EXPECT_EQ(remove(path, 1), ERR_OPEN_FOR_WRITE);
    EXPECT_FALSE(testfiles::fileExists(path));
    FltDeleteRequest request{};
    request.pageNumber = 1;
    EXPECT_EQ(fltDeletePage(&request), ERR_NO_FILE_NAME);
    EXPECT_EQ(fltDeletePage(nullptr), ERR_NO_FILE_NAME);
}

TEST_F(PageDeletion, CutsThePageOutAndFixesTheOuterSize) {
    struct Case {
        const char* oldNames;
        int32_t page;
        const char* expected;
    } cases[] = {
        {"1a2b3", 1, "a2b3"}, {"1a2b3", 2, "1ab3"}, {"1a2b3", 3, "1a2b"}, {"123", 1, "23"},
        {"123", 2, "13"},     {"123", 3, "12"},     {"X2", 1, "2"},       {"X2", 2, "X"},
    };
    for (const Case& c : cases) {
        const std::string path = testfiles::tempPath("delete.cat");
        testfiles::writeFile(path, pagefix::catOf(c.oldNames));
        kernelFaultReset();
        EXPECT_EQ(remove(path, c.page), SUCCESS) << c.oldNames << " page " << c.page;
        EXPECT_LE(kernelCountersGet().calls[KERNEL_OP_ALLOC], 1);  // its one block
        EXPECT_TRUE(testfiles::readFile(path) == pagefix::catOf(c.expected))
            << c.oldNames << " page " << c.page << ": want " << c.expected;
    }
}

// Fails each kernel call of a successful deletion in turn: success with the page gone, or a
// failure with the file as it was; once the move has overwritten part of the page, the
// failure is still reported, and so is every later call's (the damaged calls form a tail).
TEST_F(PageDeletion, EveryKernelFailureIsReported) {
    struct Case {
        const char* oldNames;
        int32_t page;
        const char* expected;
    } cases[] = {{"1a2b3", 1, "a2b3"}, {"123", 2, "13"}, {"1a2b3", 3, "1a2b"}};
    // In one block from the kernel, and in 1 KiB blocks.
    for (const uint32_t largest : {0u, 1024u})
        for (const Case& c : cases) {
            const Bytes before = pagefix::catOf(c.oldNames);
            const Bytes wanted = pagefix::catOf(c.expected);
            const std::string path = testfiles::tempPath("sweep.cat");
            testfiles::writeFile(path, before);
            kernelFaultReset();
            kernelFaultLimitAlloc(largest);
            ASSERT_EQ(remove(path, c.page), SUCCESS);
            const KernelCounters clean = kernelCountersGet();
            for (KernelOp op : {KERNEL_OP_OPEN, KERNEL_OP_READ, KERNEL_OP_WRITE, KERNEL_OP_SEEK}) {
                for (KernelFault fault : {KERNEL_FAULT_FAIL, KERNEL_FAULT_SHORT}) {
                    if (fault == KERNEL_FAULT_SHORT && op != KERNEL_OP_READ &&
                        op != KERNEL_OP_WRITE)
                        continue;
                    int64_t firstDamaged = 0;
                    for (int64_t nth = 1; nth <= clean.calls[op]; ++nth) {
                        testfiles::writeFile(path, before);
                        kernelFaultReset();
                        kernelFaultLimitAlloc(largest);
                        kernelFaultArm(op, nth, fault);
                        const Result result = remove(path, c.page);
                        kernelFaultReset();
                        const Bytes after = testfiles::readFile(path);
                        const std::string what = std::string(c.oldNames) + " page " +
                                                 std::to_string(c.page) + ", largest block " +
                                                 std::to_string(largest) + ", op " +
                                                 std::to_string(op) + " #" + std::to_string(nth) +
                                                 (fault == KERNEL_FAULT_SHORT ? " short" : "");
                        if (result == SUCCESS) {
                            EXPECT_TRUE(after == wanted) << what;
                            continue;
                        }
                        const bool whole = after == before;
                        if (!whole && firstDamaged == 0) firstDamaged = nth;
                        if (whole) {
                            EXPECT_EQ(firstDamaged, 0)
                                << what << ": whole again after a damaged call";
                        }
                    }
                }
            }
        }
}

}  // namespace
