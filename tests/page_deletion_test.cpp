// Deleting a page: the refusals, each with the file untouched, in the order the checks run.
#include <gtest/gtest.h>

#include "filter/flt_exports.h"
#include "kernel/kernel_api.h"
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
};

TEST_F(PageDeletion, RefusalsLeaveTheFileByteForByte) {
    const Bytes single = iff::cat({pagefix::item('1')});  // a lone FORM
    struct Case {
        const char* what;
        Bytes file;
        int32_t page;
        Result result;
    } cases[] = {
        {"page 0", pagefix::catOf("1a2b3"), 0, ERR_PAGE_OUT_OF_RANGE},
        {"page -1", pagefix::catOf("1a2b3"), -1, ERR_PAGE_OUT_OF_RANGE},
        {"beyond the count", pagefix::catOf("1a2b3"), 4, ERR_PAGE_OUT_OF_RANGE},
        {"largest number", pagefix::catOf("123"), INT32_MAX, ERR_PAGE_OUT_OF_RANGE},
        {"the only page", pagefix::catOf("a2b"), 1, ERR_LAST_PAGE},
        {"past the only page", pagefix::catOf("2"), 2, ERR_PAGE_OUT_OF_RANGE},
        {"no pages", pagefix::catOf("ab"), 1, ERR_PAGE_OUT_OF_RANGE},
        {"pages that cannot be counted", iff::cat({pagefix::catOf("12"), {'F', 'O'}}), 1,
         ERR_PAGE_OUT_OF_RANGE},
        {"single-page file", single, 1, ERR_BAD_FORMAT},
        {"shorter than an identifier", {'C', 'A', 'T'}, 1, ERR_BAD_FORMAT},
        {"empty file", {}, 1, ERR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        const std::string path = testfiles::tempPath("refuse.cat");
        testfiles::writeFile(path, c.file);
        kernelFaultReset();
        EXPECT_EQ(remove(path, c.page), c.result) << c.what;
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
}

}  // namespace
