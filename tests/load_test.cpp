// fltLoad: the strip loop and its flags, the callback contract, the pages it selects, the
// pixels it delivers, its memory, and a sweep of kernel failures through every call it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using iff::header;

using iff::Bytes;
using iff::operator+;

// The two values differ, so the comparison in the callback of load also catches the context and
// the user data arriving swapped.
constexpr uint32_t kContext = 0xC0FFEE;
constexpr uint32_t kUserData = 0xBEEF;

struct Call {
    int32_t flags, firstRow, rowCount;
};

// What one load left behind. The vectors calls, rows, liveAllocations and strips grow together, so
// index i in each belongs to callback i. The palette handle in bitmap is owned by whoever holds
// the run and has to be given to releasePalette once, failed loads included; a copy of the run
// holds the same handle.
struct LoadRun {
    int32_t result = 0;
    KernelBitmap bitmap{};
    std::vector<Call> calls;
    std::vector<Bytes> rows;
    std::vector<int64_t> liveAllocations;  // at each callback
    // Kept to compare addresses only. The bytes behind them are not read again after the callback;
    // rows holds the copies.
    std::vector<const uint8_t*> strips;
    // The number of bytes copied from the strip at each callback. A value larger than the real row
    // would read past the strip.
    int32_t rowLength = 0;
    // Rows count from 0, so -1 matches none and the load runs to its end.
    int32_t stopAtRow = -1, stopValue = 0;
    bool argumentsAsGiven = true;
};

// Loads a page of `path`; `rowLength` is the packed row length the page has.
LoadRun load(const std::string& path, int32_t rowLength, uint32_t page = 1, int32_t stopAtRow = -1,
             int32_t stopValue = 0) {
    LoadRun run;
    run.rowLength = rowLength;
    run.stopAtRow = stopAtRow;
    run.stopValue = stopValue;
    // These two start at -1 so that a test can tell a load that set them from one that failed
    // before touching the bitmap.
    run.bitmap.colorKind = -1;
    run.bitmap.colorOrder = -1;
    FltLoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &run.bitmap;
    request.callbackContext = kContext;
    request.callbackUserData = kUserData;
    request.pageNumber = page;
    run.result = harness::callLoad(
        request, [&run](uint32_t context, KernelBitmap* bitmap, uint8_t* strip, int32_t flags,
                        int32_t firstRow, int32_t rowCount, uint32_t userData) {
            // Mismatches are only noted here and asserted by the test, so the load carries on as
            // usual.
            if (context != kContext || userData != kUserData || bitmap != &run.bitmap)
                run.argumentsAsGiven = false;
            run.calls.push_back({flags, firstRow, rowCount});
            // Copied at once, because the same strip buffer is filled again for the next row.
            run.rows.emplace_back(strip, strip + run.rowLength);
            run.strips.push_back(strip);
            // Read inside the callback, while the load still holds its memory; after callLoad
            // returns the figure would say nothing about a load in progress.
            run.liveAllocations.push_back(kernelCountersGet().liveAllocations);
            // The value 1 asks for the next row. Any other value ends the load and becomes its
            // result.
            return firstRow == run.stopAtRow ? run.stopValue : 1;
        });
    return run;
}

// A handle of 0 means that there is no palette. The run is const and keeps its handle, so a second
// call with the same run would release the palette twice.
void releasePalette(const LoadRun& run) {
    if (run.bitmap.palette != 0) kernelReleasePalette(run.bitmap.palette);
}

// Packs each scanline of `body` as ByteRun1: a run where bytes repeat, literals elsewhere.
Bytes packScanlines(const Bytes& body, size_t scanline) {
    Bytes out;
    // Each scanline is packed by itself, so no run crosses from one row into the next. The size of
    // body must be a multiple of scanline, or the last line would reach past its end; a scanline
    // of 0 with a body that is not empty would loop forever.
    for (size_t start = 0; start < body.size(); start += scanline) {
        const Bytes line(body.begin() + long(start), body.begin() + long(start + scanline));
        const Bytes packed = iff::byteRun1(line, 2);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

// Scanline bytes of `rows` scanlines of `scanline` bytes, varied by `seed`.
Bytes pattern(size_t rows, size_t scanline, uint32_t seed) {
    Bytes body(rows * scanline);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < body.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Groups of seven bytes alternate between runs and noise: bytes 0 to 6 equal the seed, 7
        // to 20 vary, 21 to 27 equal the seed again. The packer thus meets both repeats and
        // literals. The varying bytes come from the upper half of x, since the low bits of such a
        // generator repeat after a short period.
        body[i] = (i / 7) % 3 == 0 ? uint8_t(seed) : uint8_t(x >> 16);
    }
    return body;
}

const std::vector<uint32_t> kMap16 = {0x000000, 0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                      0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA, 0xBBBBBB,
                                      0xCCCCCC, 0xDDDDDD, 0xEEEEEE, 0xFFFFFF};

// A 4-plane page with a colour map, its scanlines packed.
Bytes mappedPage(uint16_t width, uint16_t height, uint32_t seed = 1) {
    // A scanline holds one row of each of the four planes. For width 20 a plane row is 4 bytes,
    // the pixels being rounded up to 16-bit words, so a scanline is 16 bytes.
    const size_t scanline = 4 * size_t(planeRowLengthFor(width));
    return iff::ilbmPage(header(width, height, 4, 1),
                         packScanlines(pattern(height, scanline, seed), scanline), &kMap16);
}

class FltLoadTest : public KernelGuardedTest {
protected:
    void TearDown() override {
        // The files go first and the base class finishes last. Overriding TearDown replaces the
        // base version, so without the explicit call its own work would be skipped.
        for (const std::string& path : made_) testfiles::removeFile(path);
        KernelGuardedTest::TearDown();
    }
    std::string file(const Bytes& bytes) {
        // The path is recorded before the file is written, so TearDown also removes a file whose
        // writing broke off.
        made_.push_back(testfiles::tempPath("load.iff"));
        testfiles::writeFile(made_.back(), bytes);
        return made_.back();
    }

private:
    std::vector<std::string> made_;
};

TEST_F(FltLoadTest, OneRowPerStripWithFirstAndLastFlags) {
    struct Case {
        uint16_t height;
        std::vector<int32_t> flags;
    };
    // Bits 0 and 1 are set in each call, 4 marks the first row and 8 the last. A single row is
    // both, 3 + 4 + 8 = 0xF; of three rows the first gives 7, the middle 3 and the last 0xB.
    const Case cases[] = {{1, {0xF}}, {2, {7, 0xB}}, {3, {7, 3, 0xB}}, {5, {7, 3, 3, 3, 0xB}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        // Twenty pixels of 4 bits take 10 bytes, which are padded to a multiple of four: 12.
        const LoadRun run = load(file(mappedPage(20, c.height)), 12);
        // Released before the assertions, because a failing ASSERT leaves the test body at once
        // and the palette would stay alive.
        releasePalette(run);
        ASSERT_EQ(run.result, SUCCESS);
        ASSERT_EQ(run.calls.size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            EXPECT_EQ(run.calls[i].flags, c.flags[i]);
            EXPECT_EQ(run.calls[i].firstRow, int32_t(i));
            EXPECT_EQ(run.calls[i].rowCount, 1);
        }
        EXPECT_TRUE(run.argumentsAsGiven);
        EXPECT_EQ(run.bitmap.colorKind, COLOR_KIND_MAPPED);
        EXPECT_EQ(run.bitmap.colorOrder, 0);
    }
}

TEST_F(FltLoadTest, HeightZeroSetsTheBitmapWithoutAnyCallback) {
    // The row length of 4 has no effect here, since it is used only inside the callback.
    const LoadRun run = load(file(iff::ilbmPage(header(9, 0, 3, 1), {})), 4);
    EXPECT_EQ(run.result, SUCCESS);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(kernelPaletteSize(run.bitmap.palette), 8);  // the default palette of 3 bits
    EXPECT_EQ(run.bitmap.colorKind, COLOR_KIND_DEFAULT_PALETTE);
    EXPECT_EQ(run.bitmap.colorOrder, 0);
    releasePalette(run);
}

TEST_F(FltLoadTest, RequestsThatNeverReachTheFile) {
    FltLoadRequest request{};
    KernelBitmap bitmap{};
    // The file name stays null from the zero initialisation, which is the refusal under test.
    request.bitmap = &bitmap;
    // Clears the counters, so that the sum below covers this one request.
    kernelFaultReset();
    EXPECT_EQ(harness::callLoad(request, [](uint32_t, KernelBitmap*, uint8_t*, int32_t, int32_t,
                                            int32_t, uint32_t) { return int32_t(1); }),
              ERR_NO_FILE_NAME);
    const KernelCounters calls = kernelCountersGet();
    EXPECT_EQ(calls.calls[KERNEL_OP_ALLOC] + calls.calls[KERNEL_OP_OPEN], 0);

    const std::string missing = testfiles::tempPath("missing.iff");
    const LoadRun run = load(missing, 4);
    EXPECT_EQ(run.result, ERR_OPEN_FOR_READ);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(run.bitmap.palette, 0u);
    // Still the starting value from load: a file that cannot be opened leaves the bitmap alone.
    EXPECT_EQ(run.bitmap.colorKind, -1);
}

TEST_F(FltLoadTest, HeaderFailuresAreReportedAsBadFormat) {
    // A width that is refused, a page wrapped in a LIST group, and a file of five bytes, too short
    // even for the identifier and size of a group.
    for (const Bytes& bytes : {iff::ilbmPage(header(64001, 1, 1, 0), Bytes(8)),
                               iff::group("LIST", "ILBM", mappedPage(8, 1)), Bytes(5)}) {
        const LoadRun run = load(file(bytes), 4);
        EXPECT_EQ(run.result, ERR_BAD_FORMAT);
        EXPECT_TRUE(run.calls.empty());
        EXPECT_EQ(run.bitmap.palette, 0u);
    }
}

TEST_F(FltLoadTest, CallbackResultOtherThanOneStopsTheLoad) {
    // The value comes back unchanged whatever its sign, so the result of a load need not be one of
    // the named codes.
    for (int32_t value : {0, 77, -5}) {
        SCOPED_TRACE(value);
        const LoadRun run = load(file(mappedPage(20, 8)), 12, 1, 5, value);
        releasePalette(run);
        EXPECT_EQ(run.result, value);
        // Stopping at row 5 of 8 means six callbacks, rows 0 to 5; rows 6 and 7 are not handed
        // over.
        ASSERT_EQ(run.calls.size(), 6u);
        EXPECT_EQ(run.calls.back().firstRow, 5);
    }
}

TEST_F(FltLoadTest, DataEndingInsideARowEndsTheLoadAfterTheRowsBefore) {
    const uint16_t width = 20;
    const size_t scanline = 4 * size_t(planeRowLengthFor(width));
    const Bytes body = pattern(12, scanline, 3);
    Bytes packed = packScanlines(Bytes(body.begin(), body.begin() + long(10 * scanline)), scanline);
    // A ByteRun1 control byte n below 128 announces n + 1 literal bytes. With 16-byte scanlines
    // the byte is 15 and promises 16, but only five follow.
    packed.push_back(uint8_t(scanline - 1));  // a literal for the whole of row 10, cut short
    packed.insert(packed.end(), body.begin() + long(10 * scanline),
                  body.begin() + long(10 * scanline + 5));
    struct Case {
        const char* name;
        Bytes file;
        size_t rows;
    };
    const Case cases[] = {
        {"packed", iff::ilbmPage(header(width, 12, 4, 1), packed, &kMap16), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadRun run = load(file(c.file), 12);
        releasePalette(run);
        EXPECT_EQ(run.result, ERR_BAD_FORMAT);
        // An ASSERT, because back() on an empty vector below would be undefined.
        ASSERT_EQ(run.calls.size(), c.rows);
        EXPECT_EQ(run.calls.back().firstRow, int32_t(c.rows) - 1);
        EXPECT_NE(run.bitmap.palette, 0u) << "the palette stays with the host";
    }
}

TEST_F(FltLoadTest, SelectsThePageAsTheHeaderReaderDoes) {
    const Bytes pages[] = {mappedPage(20, 2, 1), mappedPage(20, 2, 2), mappedPage(20, 2, 3)};
    const std::string cat = file(iff::catFile({pages[0], pages[1], pages[2]}));
    // The reference rows come from each page loaded as a file of its own, so the test compares
    // page selection and not pixel decoding.
    const LoadRun expected[] = {load(file(pages[0]), 12), load(file(pages[1]), 12),
                                load(file(pages[2]), 12)};
    struct Case {
        uint32_t asked;
        size_t page;
    };
    // Page numbers count from 1. Both 0 and 1 give the first page, and a number beyond the count
    // gives the last. The two largest values would be negative as signed numbers and must still
    // land on the last page, not the first.
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{7, 2},
                          Case{0x80000000u, 2}, Case{0xFFFFFFFFu, 2}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.asked);
        const LoadRun run = load(cat, 12, c.asked);
        releasePalette(run);
        EXPECT_EQ(run.result, SUCCESS);
        EXPECT_EQ(run.rows, expected[c.page].rows);
    }
    // Shows that the pages can be told apart; with equal rows a wrong selection would pass
    // unnoticed.
    EXPECT_NE(expected[0].rows, expected[1].rows);
    for (const LoadRun& run : expected) releasePalette(run);
}

TEST_F(FltLoadTest, DeliversPixelsInTheirByteLayouts) {
    const uint32_t ham = 0x800;
    // Six planes of hold-and-modify: pixels 03 2F 1A 31 over base colour 3 = (12, 34, 56).
    std::vector<uint32_t> hamMap(16, 0);
    hamMap[3] = 0x123456;
    Bytes hamBody(12, 0);
    // The upper two bits choose the action, the lower four carry the value. 03 takes base colour
    // 3; 2F puts F into the upper half of red, 12 to F2; 1A puts A into that of blue, 56 to A6; 31
    // puts 1 into that of green, 34 to 14. The lower half of each component stays as it was.
    const uint8_t hamValues[4] = {0x03, 0x2F, 0x1A, 0x31};
    for (int x = 0; x < 4; ++x)
        for (int p = 0; p < 6; ++p)
            if ((hamValues[x] >> p) & 1) hamBody[size_t(2 * p)] |= uint8_t(0x80 >> x);
    // 24 planes, one pixel with planes 23 and 0 set.
    Bytes deep(48, 0);
    // A plane row is 2 bytes, so plane p starts at byte 2p: byte 0 is plane 0 and byte 46 is plane
    // 23. Plane 23 becomes the top bit of output byte 0, giving 0x80, and plane 0 the lowest bit
    // of byte 2, giving 0x01.
    deep[0] = 0x80;
    deep[46] = 0x80;
    // 2 planes and a mask row of ones, which never reaches the pixels.
    const Bytes masked = {0xA0, 0x00, 0xC0, 0x00, 0xFF, 0xFF};
    // 32 planes: the 24 of colour, the 8 of alpha left out.
    Bytes alpha(64, 0xFF);
    // Clears the 24 colour planes and leaves the last 16 bytes, planes 24 to 31, at ones. The
    // pixel then equals that of the 24-plane case, and alpha leaking into it would show.
    std::fill(alpha.begin(), alpha.begin() + 48, 0);
    alpha[0] = 0x80;
    alpha[46] = 0x80;
    struct Case {
        const char* name;
        Bytes page;
        int32_t rowLength;
        Bytes row;
        int32_t colorKind;
        bool palette;
    };
    // In the mask case the planes A0 and C0 give the pixels 3, 2, 1, 0, since plane 0 supplies the
    // low bit. At two bits each, leftmost pixel highest, that is 11 10 01 00, or 0xE4. The
    // true-colour cases expect no palette, even for the HAM page that brings a colour map.
    const Case cases[] = {
        {"HAM6: byte 0 blue, byte 2 red",
         iff::ilbmPage(header(4, 1, 6, 0), hamBody, &hamMap, &ham),
         12,
         {0x56, 0x34, 0x12, 0x56, 0x34, 0xF2, 0xA6, 0x34, 0xF2, 0xA6, 0x14, 0xF2},
         COLOR_KIND_TRUECOLOR,
         false},
        {"24 planes: byte 0 from planes 23-16",
         iff::ilbmPage(header(1, 1, 24, 0), deep),
         4,
         {0x80, 0x00, 0x01, 0x00},
         COLOR_KIND_TRUECOLOR,
         false},
        {"mask row discarded",
         iff::ilbmPage(header(4, 1, 2, 0, 1), masked),
         4,
         {0xE4, 0x00, 0x00, 0x00},
         COLOR_KIND_DEFAULT_PALETTE,
         true},
        {"32 planes: alpha left out",
         iff::ilbmPage(header(1, 1, 32, 0), alpha),
         4,
         {0x80, 0x00, 0x01, 0x00},
         COLOR_KIND_TRUECOLOR,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadRun run = load(file(c.page), c.rowLength);
        releasePalette(run);
        ASSERT_EQ(run.result, SUCCESS);
        ASSERT_EQ(run.rows.size(), 1u);
        EXPECT_EQ(Bytes(run.rows[0].begin(), run.rows[0].begin() + long(c.row.size())), c.row);
        EXPECT_EQ(run.bitmap.colorKind, c.colorKind);
        EXPECT_EQ(run.bitmap.palette != 0, c.palette);
    }
}

TEST_F(FltLoadTest, MemoryDoesNotGrowWithTheHeight) {
    const uint32_t ham = 0x800;
    std::vector<int64_t> live;
    for (uint16_t height : {uint16_t(2), uint16_t(300)}) {
        const size_t scanline = 6 * size_t(planeRowLengthFor(50));
        const Bytes page =
            iff::ilbmPage(header(50, height, 6, 1),
                          packScanlines(pattern(height, scanline, 9), scanline), &kMap16, &ham);
        const LoadRun run = load(file(page), packedRowLengthFor(50, 24));
        releasePalette(run);
        ASSERT_EQ(run.result, SUCCESS);
        for (size_t i = 0; i < run.calls.size(); ++i) {
            // The figure must stay level within one load; the comparison after the loop then holds
            // it equal between 2 and 300 rows.
            EXPECT_EQ(run.liveAllocations[i], run.liveAllocations[0]);
            EXPECT_EQ(run.strips[i], run.strips[0]) << "one strip buffer for every row";
        }
        live.push_back(run.liveAllocations[0]);
    }
    EXPECT_EQ(live[0], live[1]);
}

// Every kernel call of a successful load, made to fail (or come up short) in turn.
TEST_F(FltLoadTest, EveryKernelFailureGivesItsCodeAndLeavesNothingBehind) {
    const uint32_t ham = 0x800;
    const uint16_t width = 40;
    const size_t hamScanline = 6 * size_t(planeRowLengthFor(width));
    const Bytes deepBody = pattern(4, 24 * size_t(planeRowLengthFor(width)), 5);
    struct Fixture {
        const char* name;
        Bytes page;
        int32_t rowLength;
        // How many of the allocations end the load with ERR_NO_MEMORY when refused. A total of 4
        // means one row table beside the first three blocks, and 6 means three.
        int64_t noMemoryFailures;  // workspace, strip, raw row, and each row table
    };
    const Fixture fixtures[] = {
        {"colour-mapped, packed", mappedPage(width, 5), packedRowLengthFor(width, 4), 4},
        {"HAM6 with a colour map, packed",
         iff::ilbmPage(header(width, 4, 6, 1),
                       packScanlines(pattern(4, hamScanline, 8), hamScanline), &kMap16, &ham),
         packedRowLengthFor(width, 24), 6},
        {"24 planes, uncompressed", iff::ilbmPage(header(width, 4, 24, 0), deepBody),
         packedRowLengthFor(width, 24), 4},
        {"second page of three",
         iff::catFile({mappedPage(width, 2, 1), mappedPage(width, 3, 2), mappedPage(width, 2, 3)}),
         packedRowLengthFor(width, 4), 4},
    };
    struct Fault {
        KernelOp op;
        KernelFault kind;
    };
    const Fault faults[] = {{KERNEL_OP_ALLOC, KERNEL_FAULT_FAIL},
                            {KERNEL_OP_OPEN, KERNEL_FAULT_FAIL},
                            {KERNEL_OP_READ, KERNEL_FAULT_FAIL},
                            {KERNEL_OP_READ, KERNEL_FAULT_SHORT},
                            {KERNEL_OP_SEEK, KERNEL_FAULT_FAIL}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = file(f.page);
        // Selects the second page of the three-page file. The other fixtures hold a single page,
        // and a number beyond the count falls back to the last one.
        const uint32_t page = 2;
        // Starts the counters afresh, so that the calls made by the good run become the upper
        // limits for k.
        kernelFaultReset();
        const LoadRun good = load(path, f.rowLength, page);
        const KernelCounters calls = kernelCountersGet();
        releasePalette(good);
        ASSERT_EQ(good.result, SUCCESS);
        for (const Fault& fault : faults) {
            int64_t noMemory = 0;
            // Counts from 1, as kernelFaultArm does, up to the number of such calls in the good
            // run, so that each one is hit once.
            for (int64_t k = 1; k <= calls.calls[fault.op]; ++k) {
                SCOPED_TRACE(testing::Message()
                             << "op " << fault.op << " kind " << fault.kind << " call " << k);
                // The order matters: reset drops the fault of the round before, the baseline is
                // taken next, and only then is the new fault armed.
                kernelFaultReset();
                const KernelCounters before = kernelCountersGet();
                kernelFaultArm(fault.op, k, fault.kind);
                const LoadRun run = load(path, f.rowLength, page);
                // The host owns the palette even after a failed load, so it has to go before the
                // counters are read, or livePalettes would differ from the baseline.
                releasePalette(run);
                const KernelCounters after = kernelCountersGet();
                EXPECT_EQ(after.liveAllocations, before.liveAllocations);
                EXPECT_EQ(after.liveFiles, before.liveFiles);
                EXPECT_EQ(after.livePalettes, before.livePalettes);
                // Rows handed over are the good run's first rows: nothing after a failure.
                ASSERT_LE(run.rows.size(), good.rows.size());
                // This form of std::equal reads as many rows from the good run as the failed run
                // has, which is why the size is asserted first.
                EXPECT_TRUE(std::equal(run.rows.begin(), run.rows.end(), good.rows.begin()));
                // A fault need not end the load, but a load that reports success must have
                // delivered each row.
                if (run.result == SUCCESS) {
                    EXPECT_EQ(run.rows.size(), good.rows.size());
                    continue;
                }
                // A failure has to show before the last row is handed over; a full set of rows
                // together with an error would be wrong.
                EXPECT_LT(run.rows.size(), good.rows.size());
                if (fault.op == KERNEL_OP_OPEN) {
                    EXPECT_EQ(run.result, ERR_OPEN_FOR_READ);
                } else if (run.result == ERR_NO_MEMORY) {
                    ++noMemory;
                    // Running out of memory is reported before the first callback, so the host
                    // does not receive part of an image for that reason.
                    EXPECT_TRUE(run.calls.empty());
                } else {
                    EXPECT_EQ(run.result, ERR_BAD_FORMAT);
                }
            }
            if (fault.op == KERNEL_OP_ALLOC) {
                // Compared for the allocation sweep only. Refused allocations that end in another
                // result are not counted.
                EXPECT_EQ(noMemory, f.noMemoryFailures);
            }
        }
    }
}

// A page cut at every length, its outer size set to match so the reader goes on into the cut:
// every load fails cleanly or delivers the good rows, and only those.
TEST_F(FltLoadTest, PageCutAtEveryLengthFailsCleanly) {
    const uint32_t ham = 0x800;
    const size_t scanline = 6 * size_t(planeRowLengthFor(24));
    const Bytes page = iff::ilbmPage(
        header(24, 3, 6, 1), packScanlines(pattern(3, scanline, 4), scanline), &kMap16, &ham);
    // Twenty-four pixels of 24 bits take 72 bytes, already a multiple of four.
    const int32_t rowLength = packedRowLengthFor(24, 24);
    const LoadRun good = load(file(page), rowLength);
    releasePalette(good);
    ASSERT_EQ(good.result, SUCCESS);
    for (size_t length = 0; length < page.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        // An odd size keeps the byte after it as its pad byte.
        Bytes cut(page.begin(), page.begin() + long(length + (length & 1)));
        // Below 8 bytes the size field is not all there, so there is nothing to adjust. The size
        // leaves out the identifier and itself, 8 bytes: a cut at 20 announces 12.
        if (length >= 8) {
            const Bytes size = iff::be32(uint32_t(length - 8));
            std::copy(size.begin(), size.end(), cut.begin() + 4);
        }
        const LoadRun run = load(file(cut), rowLength);
        releasePalette(run);
        ASSERT_LE(run.rows.size(), good.rows.size());
        EXPECT_TRUE(std::equal(run.rows.begin(), run.rows.end(), good.rows.begin()));
        if (run.result == SUCCESS) {
            EXPECT_EQ(run.rows.size(), good.rows.size());
        }
    }
}

// Every byte of small pages changed in turn: whatever the header, sizes and packed data then
// say, each load ends with a result, releases everything, and hands over consecutive rows of
// the length it announced, never more than the page has.
TEST_F(FltLoadTest, EveryByteChangedInTurnLoadsOrFailsCleanly) {
    const uint32_t ham = 0x800;
    const size_t hamScanline = 6 * size_t(planeRowLengthFor(21));
    const Bytes pages[] = {
        iff::ilbmPage(header(21, 3, 6, 1), packScanlines(pattern(3, hamScanline, 6), hamScanline),
                      &kMap16, &ham),
        iff::catFile({mappedPage(9, 2, 1), mappedPage(17, 3, 2)}),
    };
    for (const Bytes& page : pages)
        for (size_t at = 0; at < page.size(); ++at)
            for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                SCOPED_TRACE(testing::Message() << "byte " << at << " xor " << int(change));
                // A new copy each time, so that a file differs from the page in exactly one byte.
                Bytes changed = page;
                changed[at] ^= change;
                const std::string path = file(changed);
                // The row length the host learns from fltInfo.
                FltFileInfo info{};
                const KernelFile handle =
                    kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
                FltInfoRequest request{};
                request.fileHandle = handle;
                request.fileInfo = &info;
                // The same page number as in the load below; otherwise the row length could
                // describe a different page.
                request.pageNumber = 2;
                const bool described = fltInfo(&request) == SUCCESS;
                // Closed before the baseline is taken, so that this handle does not count among
                // the live files.
                kernelClose(handle);
                // If fltInfo refuses the file there is no row length to trust, and 0 makes the
                // callback copy nothing from the strip.
                const int32_t rowLength =
                    described ? packedRowLengthFor(info.width, info.bitsPerPixel) : 0;
                const KernelCounters before = kernelCountersGet();
                const LoadRun run = load(path, rowLength, 2);
                releasePalette(run);
                EXPECT_EQ(kernelCountersGet().liveAllocations, before.liveAllocations);
                EXPECT_EQ(kernelCountersGet().liveFiles, before.liveFiles);
                if (!described) {
                    // The two calls must agree: what fltInfo cannot describe, fltLoad must refuse
                    // without handing over a row.
                    EXPECT_NE(run.result, SUCCESS);
                    EXPECT_TRUE(run.calls.empty());
                    continue;
                }
                // A load may stop early on damaged data, so fewer rows than the height are
                // accepted, but not more.
                ASSERT_LE(run.calls.size(), size_t(info.height));
                for (size_t i = 0; i < run.calls.size(); ++i)
                    EXPECT_EQ(run.calls[i].firstRow, int32_t(i));
            }
}

}  // namespace
