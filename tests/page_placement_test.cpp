// Placing a saved page: the outcome of every insert and replace, the cases that leave the file
// alone, and no page lost when the kernel fails at any call.
#include "container/page_placement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "container/byte_mover.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_harness.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/page_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

FltSaveRequest request(uint32_t pageFlags, uint32_t pageNumber) {
    FltSaveRequest save{};
    save.format = FORMAT_ILBM_CAT;
    save.pageFlags = pageFlags;
    save.pageNumber = pageNumber;
    return save;
}

struct Placed {
    Result result = 0;
    Bytes raw;   // as the placement left it
    Bytes file;  // after the save driver's step: size fixed on success, cut back on failure
    KernelCounters calls{};
};

// The pixels of one page as fltLoad delivers them (RGB triples).
Bytes pixelsOf(const std::string& path, uint32_t page) {
    const harness::Loaded image = harness::load(path, page);
    EXPECT_EQ(image.result, SUCCESS) << path << " page " << page;
    return harness::toRgb(image);
}

// Every page of the file at `path` loads with the pixels of the page its letter names in
// `names` (items that are not pages skipped).
void expectPagesShow(const std::string& path, const std::string& names,
                     std::map<char, Bytes>& pixels, const std::string& what) {
    uint32_t page = 0;
    for (char name : names) {
        if (name != 'X' && !std::isdigit(uint8_t(name))) continue;
        ++page;
        if (pixels.count(name) == 0) {
            const std::string source = testfiles::tempPath("source.cat");
            testfiles::writeFile(source, pagefix::catOf(std::string(1, name)));
            pixels[name] = pixelsOf(source, 1);
            ASSERT_FALSE(pixels[name].empty());
        }
        EXPECT_TRUE(pixelsOf(path, page) == pixels[name])
            << what << ": page " << page << " should be " << name;
    }
    EXPECT_EQ(harness::load(path, page + 1).info.pageCount, int32_t(page)) << what;
}

class PagePlacement : public KernelGuardedTest {
protected:
    // Places the new page X appended to a file of `oldNames`, then does what the save driver
    // does afterwards. `arm` sets the fault plan once the file is open.
    template <typename Arm>
    Placed place(const std::string& oldNames, const FltSaveRequest& save, Arm arm) {
        const Bytes old = pagefix::catOf(oldNames);
        const std::string path = testfiles::tempPath("place.cat");
        testfiles::writeFile(path, pagefix::afterAppend(oldNames, pagefix::item('X')));
        const int32_t file = pagefix::openForUpdate(path);
        EXPECT_GE(file, 0);
        kernelFaultReset();
        arm();
        Placed run;
        run.result = placeSavedPage(file, &save, SUCCESS);
        run.calls = kernelCountersGet();
        kernelFaultReset();
        kernelClose(file);
        run.raw = testfiles::readFile(path);
        run.file = run.raw;
        if (run.result == SUCCESS) {
            pagefix::setOuterSize(run.file);
        } else if (run.file.size() > old.size()) {
            run.file.resize(old.size());
        }
        return run;
    }
    Placed place(const std::string& oldNames, const FltSaveRequest& save) {
        return place(oldNames, save, [] {});
    }
};

// Old items, then the outcome of insert and replace for each page number.
struct Outcome {
    uint32_t pageNumber;
    const char* insert;
    const char* replace;
};

struct Table {
    const char* oldNames;
    std::vector<Outcome> outcomes;
};

const std::vector<Table>& outcomeTable() {
    static const std::vector<Table> tables = {
        {"123",
         {{0, "X123", "X23"},
          {1, "X123", "X23"},
          {2, "1X23", "1X3"},
          {3, "12X3", "12X"},
          {4, "123X", "12X"},
          {7, "123X", "12X"},
          {10, "123X", "12X"},
          {0xFFFFFFFF, "123X", "12X"}}},
        // Items that are not pages keep their order relative to the old pages; the new page
        // lands directly before the page that follows it.
        {"1a23b",
         {{0, "X1a23b", "aX23b"},
          {1, "X1a23b", "aX23b"},
          {2, "1aX23b", "1aX3b"},
          {3, "1a2X3b", "1a2bX"},
          {4, "1a23bX", "1a2bX"},
          {7, "1a23bX", "1a2bX"},
          {10, "1a23bX", "1a2bX"},
          {0xFFFFFFFF, "1a23bX", "1a2bX"}}},
        {"2",
         {{0, "X2", "X"}, {1, "X2", "X"}, {2, "2X", "X"}, {3, "2X", "X"}, {0xFFFFFFFF, "2X", "X"}}},
        // The save created the file: the new page is its only page.
        {"", {{0, "X", "X"}, {1, "X", "X"}, {2, "X", "X"}, {0xFFFFFFFF, "X", "X"}}},
    };
    return tables;
}

TEST_F(PagePlacement, OutcomeOfEveryInsertAndReplace) {
    // The new page and page 2 are larger than a block, and not a whole number of blocks: they
    // move in both directions across the table.
    for (char big : {'X', '2'}) {
        ASSERT_GT(pagefix::item(big).size(), 4u * MOVE_BLOCK_SIZE);
        ASSERT_NE(pagefix::item(big).size() % MOVE_BLOCK_SIZE, 0u);
    }
    std::map<char, Bytes> pixels;
    // Moves in one block from the kernel, and in the 1 KiB blocks of a kernel that has no
    // larger one left.
    for (const uint32_t largest : {0u, uint32_t(MOVE_BLOCK_SIZE)})
        for (const Table& table : outcomeTable()) {
            for (const Outcome& outcome : table.outcomes) {
                for (uint32_t flags : {uint32_t(PAGE_INSERT), uint32_t(PAGE_REPLACE),
                                       uint32_t(PAGE_INSERT | PAGE_REPLACE)}) {
                    const char* expected = flags == PAGE_INSERT ? outcome.insert : outcome.replace;
                    const Placed run = place(table.oldNames, request(flags, outcome.pageNumber),
                                             [&] { kernelFaultLimitAlloc(largest); });
                    const std::string what = std::string("old ") + table.oldNames + ", flags " +
                                             std::to_string(flags) + ", page " +
                                             std::to_string(outcome.pageNumber) +
                                             ", largest block " + std::to_string(largest);
                    EXPECT_EQ(run.result, SUCCESS) << what;
                    // Byte for byte: the pages in the expected order, outer size = length - 8.
                    EXPECT_TRUE(run.file == pagefix::catOf(expected))
                        << what << ": want " << expected;
                    // At most the one copy buffer, whatever the size of the pages.
                    if (largest == 0) {
                        EXPECT_LE(run.calls.calls[KERNEL_OP_ALLOC], 1) << what;
                    }
                    const std::string placed = testfiles::tempPath("placed.cat");
                    testfiles::writeFile(placed, run.file);
                    expectPagesShow(placed, expected, pixels, what);
                }
            }
        }
}

TEST_F(PagePlacement, LeavesTheFileAloneWhenNotAsked) {
    const Bytes appended = pagefix::afterAppend("123", pagefix::item('X'));
    struct Case {
        const char* what;
        FltSaveRequest save;
        Result resultSoFar;
    } cases[] = {
        {"no page flag", request(0, 1), SUCCESS},
        {"single-page format", request(PAGE_INSERT, 1), SUCCESS},
        {"no placement flag", request(PAGE_REPLACE, 1), SUCCESS},
        {"save already failed", request(PAGE_INSERT, 1), ERR_WRITE},
        {"strip callback stopped", request(PAGE_INSERT, 1), 0},
    };
    cases[1].save.format = FORMAT_ILBM;
    cases[2].save.flags = SAVE_FLAG_NO_PLACEMENT | 0x100;
    for (const Case& c : cases) {
        const std::string path = testfiles::tempPath("alone.cat");
        testfiles::writeFile(path, appended);
        const int32_t file = pagefix::openForUpdate(path);
        ASSERT_GE(file, 0);
        kernelFaultReset();
        EXPECT_EQ(placeSavedPage(file, &c.save, c.resultSoFar), c.resultSoFar) << c.what;
        EXPECT_EQ(kernelCountersGet().calls[KERNEL_OP_WRITE], 0) << c.what;
        kernelClose(file);
        EXPECT_TRUE(testfiles::readFile(path) == appended) << c.what;
    }
}

// A failure before anything moved: a look-up once the new page is known (the file "123" + X
// has four items; the first look-up takes four reads and five seeks). The placement cuts the
// appended page off itself.
TEST_F(PagePlacement, FailureBeforeTheFirstMoveGivesBackTheFileBeforeTheSave) {
    struct Case {
        KernelOp op;
        int64_t nth;
        Result result;
    } cases[] = {{KERNEL_OP_READ, 5, ERR_READ}, {KERNEL_OP_SEEK, 6, ERR_SEEK}};
    for (const Case& c : cases) {
        const Placed run = place("123", request(PAGE_INSERT, 2),
                                 [&] { kernelFaultArm(c.op, c.nth, KERNEL_FAULT_FAIL); });
        EXPECT_EQ(run.result, c.result) << c.op;
        EXPECT_TRUE(run.raw == pagefix::catOf("123")) << c.op;
    }
}

// The copy buffer is as large as the kernel gives: a kernel that refuses the block asked for,
// or every block, or every block larger than 2 KiB, still gets the page placed, in smaller
// blocks, the smallest the placement's own 1 KiB.
TEST_F(PagePlacement, ARefusedCopyBufferFallsBackToSmallerBlocks) {
    struct Case {
        const char* what;
        void (*arm)();
        int64_t allocations;  // asked of the kernel
    } cases[] = {
        {"the first refused", [] { kernelFaultArm(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL); }, 2},
        {"every one refused", [] { kernelFaultArmFrom(KERNEL_OP_ALLOC, 1, KERNEL_FAULT_FAIL); },
         -1},
        {"none above 2 KiB", [] { kernelFaultLimitAlloc(2048); }, -1},
    };
    const Placed clean = place("1a23b", request(PAGE_INSERT, 2));
    ASSERT_EQ(clean.result, SUCCESS);
    ASSERT_EQ(clean.calls.calls[KERNEL_OP_ALLOC], 1);
    for (const Case& c : cases) {
        const Placed run = place("1a23b", request(PAGE_INSERT, 2), c.arm);
        EXPECT_EQ(run.result, SUCCESS) << c.what;
        EXPECT_TRUE(run.file == pagefix::catOf("1aX23b")) << c.what;
        if (c.allocations > 0) {
            EXPECT_EQ(run.calls.calls[KERNEL_OP_ALLOC], c.allocations) << c.what;
        } else {
            EXPECT_GT(run.calls.calls[KERNEL_OP_ALLOC], 1) << c.what;  // halved, then its own
        }
        // Smaller blocks, more of them.
        EXPECT_GT(run.calls.calls[KERNEL_OP_READ], clean.calls.calls[KERNEL_OP_READ]) << c.what;
    }
}

// Fails each kernel call of a successful placement in turn. After each: success with the
// asked-for pages, or a failure with the file as it was before the save. The one exception is
// a replace whose cut of the old page has begun overwriting it: that failure is reported, and
// from there on every later call's failure is too (the damaged calls form a tail).
TEST_F(PagePlacement, NothingIsLostWhenAnyKernelCallFails) {
    struct Case {
        const char* oldNames;
        uint32_t flags, pageNumber;
        const char* expected;
    } cases[] = {
        {"123", PAGE_INSERT, 1, "X123"},     {"1a23b", PAGE_INSERT, 2, "1aX23b"},
        {"123", PAGE_INSERT, 3, "12X3"},     {"123", PAGE_REPLACE, 1, "X23"},
        {"1a23b", PAGE_REPLACE, 2, "1aX3b"}, {"123", PAGE_REPLACE, 3, "12X"},
        {"1a23b", PAGE_REPLACE, 3, "1a2bX"}, {"2", PAGE_INSERT, 0, "X2"},
    };
    // In one block from the kernel, and in 1 KiB blocks.
    for (const uint32_t largest : {0u, uint32_t(MOVE_BLOCK_SIZE)})
        for (const Case& c : cases) {
            const FltSaveRequest save = request(c.flags, c.pageNumber);
            const Placed clean = place(c.oldNames, save, [&] { kernelFaultLimitAlloc(largest); });
            ASSERT_EQ(clean.result, SUCCESS);
            const Bytes before = pagefix::catOf(c.oldNames);
            const Bytes wanted = pagefix::catOf(c.expected);
            for (KernelOp op : {KERNEL_OP_ALLOC, KERNEL_OP_READ, KERNEL_OP_WRITE, KERNEL_OP_SEEK}) {
                for (KernelFault fault : {KERNEL_FAULT_FAIL, KERNEL_FAULT_SHORT}) {
                    if (fault == KERNEL_FAULT_SHORT && op != KERNEL_OP_READ &&
                        op != KERNEL_OP_WRITE)
                        continue;
                    int64_t firstDamaged = 0;
                    for (int64_t nth = 1; nth <= clean.calls.calls[op]; ++nth) {
                        const Placed run = place(c.oldNames, save, [&] {
                            kernelFaultLimitAlloc(largest);
                            kernelFaultArm(op, nth, fault);
                        });
                        const std::string what =
                            std::string(c.oldNames) + " -> " + c.expected + ", largest block " +
                            std::to_string(largest) + ", op " + std::to_string(op) + " #" +
                            std::to_string(nth) + (fault == KERNEL_FAULT_SHORT ? " short" : "");
                        if (run.result == SUCCESS) {
                            EXPECT_TRUE(run.file == wanted) << what;
                            continue;
                        }
                        const bool whole = run.file == before;
                        if (!whole && firstDamaged == 0) firstDamaged = nth;
                        if (whole) {
                            EXPECT_EQ(firstDamaged, 0)
                                << what << ": whole again after a damaged call";
                        } else {
                            EXPECT_TRUE(c.flags == PAGE_REPLACE && op != KERNEL_OP_ALLOC)
                                << what << ": pages lost";
                        }
                    }
                }
            }
        }
}

// The same outcomes through fltSave, as a host saves: each page of the result loads with the
// pixels of the page it should be.
class SavedPagePlacement : public KernelGuardedTest {
protected:
    static harness::SaveJob newPageJob() {
        harness::SaveJob job;
        job.width = 100;
        job.height = 45;
        job.bitmapBitsPerPixel = 8;
        uint32_t state = 77;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return state >> 16;
        };
        for (int32_t y = 0; y < job.height; ++y) {
            std::vector<uint32_t> pixels(size_t(job.width));
            for (uint32_t& pixel : pixels) pixel = next() & 0xFF;
            job.rows.push_back(harness::packRow(pixels, 8));
        }
        job.palette.resize(256);
        for (KernelColor& colour : job.palette)
            colour = {uint8_t(next()), uint8_t(next()), uint8_t(next()), 0};
        return job;
    }

    // Saves the new page into `path` (created when missing) with the given placement.
    static Result saveNewPage(const std::string& path, uint32_t pageFlags, uint32_t pageNumber) {
        harness::SaveJob job = newPageJob();
        return harness::save(path, job, FORMAT_ILBM_CAT, 8, 0, pageFlags, pageNumber);
    }

    static Bytes pixelsOf(const std::string& path, uint32_t page) {
        const harness::Loaded image = harness::load(path, page);
        EXPECT_EQ(image.result, SUCCESS) << path << " page " << page;
        return harness::toRgb(image);
    }
};

TEST_F(SavedPagePlacement, EveryOutcomeLoadsBackPageByPage) {
    // The new page as fltSave writes it, and every page's pixels from a file of its own.
    const std::string alone = testfiles::tempPath("alone.cat");
    ASSERT_EQ(saveNewPage(alone, 0, 0), SUCCESS);
    const Bytes fresh = testfiles::readFile(alone);
    const Bytes saved(fresh.begin() + 12, fresh.end());
    ASSERT_GT(saved.size(), 4 * 1024u);
    std::map<char, Bytes> pixels = {{'X', pixelsOf(alone, 1)}};
    for (char name : {'1', '2', '3'}) {
        const std::string path = testfiles::tempPath("source.cat");
        testfiles::writeFile(path, pagefix::catOf(std::string(1, name)));
        pixels[name] = pixelsOf(path, 1);
        ASSERT_FALSE(pixels[name].empty());
    }

    for (const Table& table : outcomeTable()) {
        for (const Outcome& outcome : table.outcomes) {
            for (uint32_t flags : {uint32_t(PAGE_INSERT), uint32_t(PAGE_REPLACE)}) {
                const std::string expected =
                    flags == PAGE_INSERT ? outcome.insert : outcome.replace;
                const std::string what = std::string("old ") + table.oldNames + ", flags " +
                                         std::to_string(flags) + ", page " +
                                         std::to_string(outcome.pageNumber);
                const std::string path = testfiles::tempPath("saved.cat");
                if (*table.oldNames) testfiles::writeFile(path, pagefix::catOf(table.oldNames));
                ASSERT_EQ(saveNewPage(path, flags, outcome.pageNumber), SUCCESS) << what;
                EXPECT_TRUE(testfiles::readFile(path) == pagefix::catOf(expected, &saved))
                    << what << ": want " << expected;
                uint32_t page = 0;
                for (char name : expected) {
                    if (name != 'X' && !std::isdigit(uint8_t(name))) continue;
                    ++page;
                    EXPECT_TRUE(pixelsOf(path, page) == pixels[name])
                        << what << ": page " << page << " should be " << name;
                }
            }
        }
    }
}

}  // namespace
