// fltSave: validation, the three save callbacks, colour order, single-page and multi-page
// files, and what is left on disk when something fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "abi/row_geometry.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// A job of random pixels (indices, or 0xRRGGBB at 24 bits) and a random palette.
harness::SaveJob makeJob(int32_t width, int32_t height, int32_t bits, uint32_t seed = 1) {
    std::mt19937 random(seed);
    harness::SaveJob job;
    job.width = width;
    job.height = height;
    job.bitmapBitsPerPixel = bits;
    const uint32_t mask = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1u;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width));
        for (uint32_t& p : pixels) p = uint32_t(random()) & mask;
        job.rows.push_back(harness::packRow(pixels, bits));
    }
    for (int i = 0; i < 256; ++i)
        job.palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random()), 0});
    return job;
}

// An existing multi-page file of two small pages, as another writer might have made it.
Bytes twoPageCat() {
    iff::BitmapHeader header;
    header.width = 16;
    header.height = 1;
    header.planes = 1;
    const std::vector<uint32_t> colours = {0x000000, 0xFFFFFF};
    return iff::catFile({iff::ilbmPage(header, {0xF0, 0x0F}, &colours),
                         iff::ilbmPage(header, {0x0F, 0xF0}, &colours)});
}

class Save : public KernelGuardedTest {};

TEST_F(Save, RefusesWhatItCannotEncodeBeforeAnyCallback) {
    const struct {
        const char* name;
        int32_t width, height, bitmapBits, requestBits;
        bool withName;
        Result expected;
    } cases[] = {
        {"bitmap 16 bits", 4, 4, 16, 8, false, ERR_BAD_BITS_PER_PIXEL},
        {"bitmap 0 bits", 4, 4, 0, 8, false, ERR_BAD_BITS_PER_PIXEL},
        {"bitmap 32 bits", 4, 4, 32, 8, true, ERR_BAD_BITS_PER_PIXEL},
        {"request 0 bits", 4, 4, 8, 0, true, ERR_BAD_BITS_PER_PIXEL},
        {"request negative", 4, 4, 8, -3, true, ERR_BAD_BITS_PER_PIXEL},
        {"request 9 bits", 4, 4, 8, 9, true, ERR_BAD_BITS_PER_PIXEL},
        {"request 23 bits", 4, 4, 24, 23, true, ERR_BAD_BITS_PER_PIXEL},
        {"request 25 bits", 4, 4, 24, 25, true, ERR_BAD_BITS_PER_PIXEL},
        {"width 65536", 65536, 1, 8, 8, false, ERR_TOO_LARGE},
        {"height 65536", 1, 65536, 8, 8, true, ERR_TOO_LARGE},
        {"negative width", -1, 1, 8, 8, true, ERR_TOO_LARGE},
        {"no file name", 4, 4, 8, 8, false, ERR_NO_FILE_NAME},
    };
    for (const auto& c : cases) {
        harness::SaveJob job = makeJob(0, 0, 8);
        job.width = c.width;
        job.height = c.height;
        job.bitmapBitsPerPixel = c.bitmapBits;
        const std::string path = c.withName ? testfiles::tempPath("refused.iff") : "";
        EXPECT_EQ(harness::save(path, job, FORMAT_ILBM, c.requestBits), c.expected) << c.name;
        EXPECT_EQ(job.beginCalls + job.endCalls, 0) << c.name;
        if (c.withName) {
            EXPECT_FALSE(testfiles::fileExists(path)) << c.name;
        }
    }
}

TEST_F(Save, WidestBitmapTheReaderReadsIsTheWidestWritten) {
    harness::SaveJob job = makeJob(64000, 1, 1);
    const std::string path = testfiles::tempPath("wide.iff");
    EXPECT_EQ(harness::save(path, job, FORMAT_ILBM, 1), SUCCESS);
    EXPECT_EQ(be32At(testfiles::readFile(path), 12 + 8), 0xFA000001u);
    testfiles::removeFile(path);
    harness::SaveJob wider = makeJob(64001, 1, 1);
    EXPECT_EQ(harness::save(path, wider, FORMAT_ILBM, 1), ERR_TOO_LARGE);
    EXPECT_EQ(wider.beginCalls, 0);
    EXPECT_FALSE(testfiles::fileExists(path));
}

TEST_F(Save, CallsTheStripCallbackOncePerRowInOrder) {
    harness::SaveJob job = makeJob(7, 5, 3);
    const std::string path = testfiles::tempPath("rows.iff");
    ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, 3, 0x40), SUCCESS);
    EXPECT_EQ(job.beginCalls, 1);
    EXPECT_EQ(job.endCalls, 1);
    EXPECT_EQ(job.bitsSeenByBegin, 3);
    EXPECT_EQ(job.rowsPerStripSeen, 1);
    EXPECT_EQ(job.stripRows, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    const Bytes file = testfiles::readFile(path);
    EXPECT_EQ(be32At(file, 0), 0x464F524Du);
    EXPECT_EQ(be32At(file, 4), file.size() - 8);
}

TEST_F(Save, BeginCallbackFailureEndsTheSaveBeforeAnyFile) {
    harness::SaveJob job = makeJob(4, 4, 8);
    job.beginResult = -77;
    const std::string path = testfiles::tempPath("begin.iff");
    EXPECT_EQ(harness::save(path, job, FORMAT_ILBM, 8), -77);
    EXPECT_EQ(job.endCalls, 1);
    EXPECT_TRUE(job.stripRows.empty());
    EXPECT_FALSE(testfiles::fileExists(path));
}

TEST_F(Save, UnknownFormatCallsBothCallbacksAndCreatesNothing) {
    harness::SaveJob job = makeJob(4, 4, 8);
    const std::string path = testfiles::tempPath("format.iff");
    EXPECT_EQ(harness::save(path, job, 113, 8), ERR_UNSUPPORTED);
    EXPECT_EQ(job.beginCalls, 1);
    EXPECT_EQ(job.endCalls, 1);
    EXPECT_FALSE(testfiles::fileExists(path));
}

TEST_F(Save, MissingRowBufferOrPaletteIsRefusedWithoutTouchingTheFile) {
    const struct {
        const char* name;
        bool nullRows, nullPalette;
        int32_t bits;
        Result expected;
    } cases[] = {
        {"no row buffer", true, false, 8, ERR_BAD_FORMAT},
        {"no palette at 8 bits", false, true, 8, ERR_BAD_FORMAT},
        {"no palette at 1 bit", false, true, 1, ERR_BAD_FORMAT},
        {"no palette at 24 bits is fine", false, true, 24, SUCCESS},
    };
    for (const auto& c : cases) {
        const std::string path = testfiles::tempPath("host.iff");
        testfiles::writeFile(path, twoPageCat());
        harness::SaveJob job = makeJob(9, 3, c.bits);
        job.nullRowBuffer = c.nullRows;
        job.nullPaletteBlock = c.nullPalette;
        EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, c.bits), c.expected) << c.name;
        EXPECT_EQ(job.endCalls, 1) << c.name;
        if (c.expected != SUCCESS) {
            EXPECT_TRUE(job.stripRows.empty()) << c.name;
            EXPECT_EQ(testfiles::readFile(path), twoPageCat()) << c.name;
        }
    }
}

TEST_F(Save, TrueColourFlagIsSeenByAllCallbacksAndStaysSet) {
    harness::SaveJob job = makeJob(3, 2, 24);
    uint32_t after = 0;
    const std::string path = testfiles::tempPath("flag.iff");
    ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, 24, 0x1, 0, 0, &after), SUCCESS);
    ASSERT_EQ(job.flagsSeen.size(), 4u);  // begin, two strips, end
    for (uint32_t flags : job.flagsSeen) EXPECT_EQ(flags, 0x1u | SAVE_FLAG_24BIT);
    EXPECT_EQ(after, 0x1u | SAVE_FLAG_24BIT);

    harness::SaveJob eight = makeJob(3, 2, 24);
    ASSERT_EQ(harness::save(path, eight, FORMAT_ILBM, 8, 0, 0, 0, &after), SUCCESS);
    EXPECT_EQ(after, 0u);
    const Bytes file = testfiles::readFile(path);
    EXPECT_EQ(file[12 + 8 + 8], 8);                   // eight planes
    EXPECT_EQ(be32At(file, 12 + 28 + 12 + 4), 768u);  // and 256 colours
}

TEST_F(Save, FlagsSetByTheBeginCallbackReachTheLaterCallbacks) {
    harness::SaveJob job = makeJob(3, 1, 8);
    job.flagsToSetInBegin = SAVE_FLAG_NO_PLACEMENT;
    uint32_t after = 0;
    const std::string path = testfiles::tempPath("noplace.iff");
    testfiles::writeFile(path, twoPageCat());
    ASSERT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, 8, 0, PAGE_INSERT, 1, &after), SUCCESS);
    EXPECT_EQ(job.flagsSeen.back(), SAVE_FLAG_NO_PLACEMENT);
    EXPECT_EQ(after, SAVE_FLAG_NO_PLACEMENT);
    // Without placement the new page stays last: the old pages still open the file.
    const Bytes file = testfiles::readFile(path);
    const Bytes old = twoPageCat();
    EXPECT_TRUE(std::equal(old.begin() + 12, old.end(), file.begin() + 12));
    EXPECT_EQ(be32At(file, 4), file.size() - 8);
}

TEST_F(Save, OtherColourOrderIsConvertedForTheCallbacksAndRestored) {
    harness::SaveJob job = makeJob(2, 1, 24);
    job.colorOrder = KERNEL_ORDER_SWAPPED;
    job.bitmapPixels = {1, 2, 3, 4, 5, 6};
    const std::string path = testfiles::tempPath("order.iff");
    ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, 24), SUCCESS);
    EXPECT_EQ(job.orderSeenByBegin, KERNEL_ORDER_NATIVE);
    EXPECT_EQ(job.pixelsSeenByBegin, (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(job.orderSeenByEnd, KERNEL_ORDER_NATIVE);
    EXPECT_EQ(job.orderAfterSave, KERNEL_ORDER_SWAPPED);
    EXPECT_EQ(job.bitmapPixels, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(kernelCountersGet().changeOrderCalls, 2);

    kernelFaultReset();
    harness::SaveJob native = makeJob(2, 1, 24);
    ASSERT_EQ(harness::save(path, native, FORMAT_ILBM, 24), SUCCESS);
    EXPECT_EQ(kernelCountersGet().changeOrderCalls, 0);
}

// A save the strip callback stops takes its page out again: a new file is left empty, an old
// one as it was, since a single page is written after the old file and replaces it only once
// complete.
TEST_F(Save, StripCallbackStopLeavesTheOldFileOrNothing) {
    const std::string path = testfiles::tempPath("stop.iff");
    for (const Bytes& old : {Bytes{}, twoPageCat(), Bytes(5000, 0x5A)}) {
        testfiles::writeFile(path, old);
        harness::SaveJob job = makeJob(16, 5, 1);
        job.stripStopAtRow = 2;
        job.stripStopValue = 0;
        EXPECT_EQ(harness::save(path, job, FORMAT_ILBM, 1), 0);
        EXPECT_EQ(job.stripRows, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(job.endCalls, 1);
        EXPECT_EQ(testfiles::readFile(path), old) << old.size() << " bytes before";
    }
}

// A disk that fills up at any write of a single-page save over a file, longer or shorter than
// the page: the save either succeeds or fails and leaves the old file as it was.
TEST_F(Save, SingleFormatOverAFileKeepsItWhenTheDiskFillsUp) {
    const std::string path = testfiles::tempPath("full.iff");
    for (const Bytes& old : {twoPageCat(), Bytes(7000, 3)}) {
        int64_t writes = 0, failures = 0;
        for (int64_t n = 0; n <= writes; ++n) {
            testfiles::writeFile(path, old);
            harness::SaveJob job = makeJob(60, 40, 8);
            kernelFaultReset();
            if (n > 0) kernelFaultArmFrom(KERNEL_OP_WRITE, n, KERNEL_FAULT_NO_SPACE);
            const Result result = harness::save(path, job, FORMAT_ILBM, 8);
            if (n == 0) writes = kernelCountersGet().calls[KERNEL_OP_WRITE];
            kernelFaultReset();
            const std::string where =
                std::to_string(old.size()) + " bytes, full from write " + std::to_string(n);
            if (result == SUCCESS) {
                EXPECT_EQ(harness::load(path, 1).rows, job.rows) << where;
            } else {
                ++failures;
                EXPECT_EQ(testfiles::readFile(path), old) << where;
            }
        }
        EXPECT_GT(failures, 10);  // every write of the page lengthens the file
    }
}

// Over files shorter and longer than the page, by less and more than a block: the file is the
// page alone, the same bytes as a page saved into a new file.
TEST_F(Save, SingleFormatReplacesAnExistingFile) {
    const std::string path = testfiles::tempPath("replace.iff");
    harness::SaveJob job = makeJob(50, 20, 2);
    ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, 2), SUCCESS);
    const Bytes alone = testfiles::readFile(path);
    for (const Bytes& old :
         {twoPageCat(), Bytes(alone.size() - 1, 1), Bytes(alone.size() + 3000, 2)}) {
        testfiles::writeFile(path, old);
        job = makeJob(50, 20, 2);
        ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, 2, SAVE_FLAG_NO_PLACEMENT, PAGE_INSERT, 1),
                  SUCCESS);
        EXPECT_EQ(testfiles::readFile(path), alone) << old.size() << " bytes before";
    }
}

TEST_F(Save, PagesWithoutRowsOrColumnsAreWrittenSoundly) {
    const struct {
        int32_t width, height, bits;
        size_t strips;
    } cases[] = {{12, 0, 4, 0}, {0, 3, 8, 3}, {0, 0, 24, 0}, {0, 2, 24, 2}};
    for (const auto& c : cases) {
        harness::SaveJob job = makeJob(c.width, c.height, c.bits);
        const std::string path = testfiles::tempPath("empty.iff");
        ASSERT_EQ(harness::save(path, job, FORMAT_ILBM, c.bits), SUCCESS)
            << c.width << "x" << c.height;
        EXPECT_EQ(job.stripRows.size(), c.strips);
        const Bytes file = testfiles::readFile(path);
        const size_t colourMap = c.bits <= 8 ? 8 + (3u << c.bits) : 0;
        ASSERT_EQ(file.size(), 12 + 28 + 12 + colourMap + 8);
        EXPECT_EQ(be32At(file, file.size() - 4), 0u);  // empty BODY
        EXPECT_EQ(be32At(file, 4), file.size() - 8);
    }
}

TEST_F(Save, MultiPageFormatRefusesAFileThatIsNoCat) {
    const struct {
        const char* name;
        Bytes contents;
    } cases[] = {
        {"single page", iff::ilbmPage({}, {})},
        {"three bytes", {'C', 'A', 'T'}},
        {"header cut short", {'C', 'A', 'T', ' ', 0, 0, 0, 4}},
    };
    for (const auto& c : cases) {
        const std::string path = testfiles::tempPath("notcat.iff");
        testfiles::writeFile(path, c.contents);
        harness::SaveJob job = makeJob(4, 1, 1);
        EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, 1), ERR_BAD_FORMAT) << c.name;
        EXPECT_EQ(job.endCalls, 1) << c.name;
        EXPECT_EQ(testfiles::readFile(path), c.contents) << c.name;
    }
}

// A multi-page file longer than its outer group (transfer padding) or shorter: adding a page
// would take those bytes into the group or build on bytes that are not there.
TEST_F(Save, MultiPageFileNotEndingWithItsOuterGroupIsNotEdited) {
    const Bytes cat = iff::catFile({iff::ilbmPage(iff::header(16, 1, 1), Bytes(2))});
    Bytes padded = cat;
    padded.resize(cat.size() + 100, 0x1A);
    const Bytes cut(cat.begin(), cat.end() - 2);
    for (const Bytes& contents : {padded, cut})
        for (int32_t page : {1, 2}) {  // insert before page 1, append
            SCOPED_TRACE(testing::Message() << contents.size() << " bytes, page " << page);
            const std::string path = testfiles::tempPath("padded.iff");
            testfiles::writeFile(path, contents);
            harness::SaveJob job = makeJob(4, 1, 1);
            job.askReason = true;
            EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, page), ERR_BAD_FORMAT);
            EXPECT_EQ(job.reason, ERR_OUTER_GROUP_LENGTH);
            EXPECT_EQ(testfiles::readFile(path), contents);
        }
}

TEST_F(Save, RepeatedAppendsKeepTheOuterSizeEqualToTheFileLengthMinusEight) {
    const std::string path = testfiles::tempPath("pages.iff");
    std::vector<harness::SaveJob> jobs;
    size_t previous = 0;
    for (int32_t page = 0; page < 5; ++page) {
        const int32_t bits = page == 4 ? 24 : 1 + 2 * page;
        jobs.push_back(makeJob(3 + 7 * page, 1 + 2 * page, bits, uint32_t(page)));
        ASSERT_EQ(harness::save(path, jobs.back(), FORMAT_ILBM_CAT, bits), SUCCESS);
        const Bytes file = testfiles::readFile(path);
        EXPECT_EQ(be32At(file, 0), 0x43415420u);
        EXPECT_EQ(be32At(file, 4), file.size() - 8);
        EXPECT_EQ(be32At(file, page == 0 ? 12 : previous), 0x464F524Du);  // page at the old end
        previous = file.size();
        for (int32_t back = 0; back <= page; ++back) {
            const harness::Loaded loaded = harness::load(path, uint32_t(back + 1));
            ASSERT_EQ(loaded.result, SUCCESS) << "page " << back + 1 << " after save " << page + 1;
            EXPECT_EQ(loaded.info.pageCount, page + 1);
            EXPECT_EQ(loaded.rows, jobs[size_t(back)].rows) << "page " << back + 1;
        }
    }
}

TEST_F(Save, FailedAppendLeavesTheExistingFileAsItWas) {
    const std::string path = testfiles::tempPath("undo.iff");
    testfiles::writeFile(path, twoPageCat());
    harness::SaveJob job = makeJob(16, 4, 4);
    job.stripStopAtRow = 3;
    job.stripStopValue = 5;
    EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, 4), 5);
    EXPECT_EQ(testfiles::readFile(path), twoPageCat());
}

// A failed first save of a multi-page file leaves the file empty, as the save found it (no
// header without pages, which readers refuse); a later save takes the empty file for a new
// multi-page file, as it has no pages to lose.
TEST_F(Save, FailedSaveOfANewMultiPageFileLeavesItEmpty) {
    const std::string path = testfiles::tempPath("new-failed.iff");
    harness::SaveJob job = makeJob(16, 4, 4);
    job.stripStopAtRow = 2;
    job.stripStopValue = 5;
    EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, 4), 5);
    EXPECT_EQ(testfiles::readFile(path), Bytes{});
    job = makeJob(16, 4, 4);
    EXPECT_EQ(harness::save(path, job, FORMAT_ILBM_CAT, 4), SUCCESS);
    EXPECT_EQ(harness::load(path, 1).result, SUCCESS);
}

// Every kernel call of a successful save, failed in turn: the save reports a failure, the
// end callback runs once when the begin callback ran, nothing leaks, the bitmap gets its own
// colour order back, an existing multi-page file keeps every byte and a new one is left empty.
TEST_F(Save, EveryFailingKernelCallEndsTheSaveCleanly) {
    const struct {
        const char* name;
        int32_t format;
        bool existing;
        uint32_t pageFlags;
    } cases[] = {
        {"single page", FORMAT_ILBM, false, 0},
        {"single page over a file", FORMAT_ILBM, true, 0},
        {"new multi-page file", FORMAT_ILBM_CAT, false, 0},
        {"append", FORMAT_ILBM_CAT, true, 0},
        {"append and insert", FORMAT_ILBM_CAT, true, PAGE_INSERT},
    };
    const struct {
        KernelOp op;
        KernelFault kind;
    } faults[] = {
        {KERNEL_OP_ALLOC, KERNEL_FAULT_FAIL},  {KERNEL_OP_OPEN, KERNEL_FAULT_FAIL},
        {KERNEL_OP_READ, KERNEL_FAULT_FAIL},   {KERNEL_OP_WRITE, KERNEL_FAULT_FAIL},
        {KERNEL_OP_WRITE, KERNEL_FAULT_SHORT}, {KERNEL_OP_SEEK, KERNEL_FAULT_FAIL},
    };
    const Bytes original = twoPageCat();
    for (const auto& c : cases) {
        const std::string path = testfiles::tempPath("sweep.iff");
        auto run = [&](harness::SaveJob* job, bool existing) {
            if (existing) {
                testfiles::writeFile(path, original);
            } else {
                testfiles::removeFile(path);
            }
            *job = makeJob(20, 3, 4, 9);
            job->colorOrder = KERNEL_ORDER_SWAPPED;
            return harness::save(path, *job, c.format, 4, 0, c.pageFlags, 1);
        };
        for (const auto& fault : faults) {
            harness::SaveJob job;
            // A single page over a file makes the calls of a save into a new file, then moves
            // the page to the front over the old file: a failure there cannot be undone.
            kernelFaultReset();
            ASSERT_EQ(run(&job, false), SUCCESS) << c.name;
            const int64_t pageCalls =
                c.format == FORMAT_ILBM ? kernelCountersGet().calls[fault.op] : INT64_MAX;
            kernelFaultReset();
            ASSERT_EQ(run(&job, c.existing), SUCCESS) << c.name;
            const int64_t calls = kernelCountersGet().calls[fault.op];
            for (int64_t nth = 1; nth <= calls; ++nth) {
                const KernelCounters before = kernelCountersGet();
                kernelFaultReset();
                kernelFaultArm(fault.op, nth, fault.kind);
                const Result result = run(&job, c.existing);
                const bool fired = kernelFaultFired() != 0;
                kernelFaultReset();
                const std::string where = std::string(c.name) + ", call " + std::to_string(nth) +
                                          " of op " + std::to_string(fault.op) + " kind " +
                                          std::to_string(fault.kind);
                EXPECT_TRUE(fired) << where;
                // Without a file the first open fails anyway and the second creates it.
                const bool harmless = fault.op == KERNEL_OP_OPEN && nth == 1 &&
                                      c.format == FORMAT_ILBM_CAT && !c.existing;
                // The zero-byte write that ends a file after a page move has nothing to cut short.
                const bool moving = c.pageFlags != 0 || nth > pageCalls;
                const bool absorbed =
                    fault.kind == KERNEL_FAULT_SHORT && result == SUCCESS && moving;
                const Bytes file = testfiles::readFile(path);
                if (harmless || absorbed) {
                    EXPECT_EQ(result, SUCCESS) << where;
                    EXPECT_EQ(be32At(file, 4), file.size() - 8) << where;
                } else {
                    EXPECT_NE(result, SUCCESS) << where;
                    if (c.existing && nth <= pageCalls) {
                        EXPECT_EQ(file, original) << where;
                    } else if (c.format == FORMAT_ILBM_CAT) {
                        EXPECT_EQ(file, Bytes{}) << where;  // no header left without pages
                    }
                }
                EXPECT_LE(job.beginCalls, 1) << where;
                EXPECT_EQ(job.endCalls, job.beginCalls) << where;
                EXPECT_EQ(job.orderAfterSave, KERNEL_ORDER_SWAPPED) << where;
                const KernelCounters after = kernelCountersGet();
                EXPECT_EQ(after.liveAllocations, before.liveAllocations) << where;
                EXPECT_EQ(after.liveFiles, before.liveFiles) << where;
            }
        }
    }
}

}  // namespace
