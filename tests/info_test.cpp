// fltInfo on single- and multi-page files: what it reports, what it refuses, and that the
// host's FltFileInfo stays untouched on every failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

struct Reported {
    int32_t format, width, height, bitsPerPixel, colorKind;
    const char* compressionName;
    uint32_t imageSize, pageNumber;
    int32_t pageCount;
};

// Runs fltInfo on `bytes`; `info` starts as the pattern a host left in it.
// fltInfo on the bytes; with `reason`, also fltCallWithReason, which must return the same code,
// for the exact reason.
int32_t infoOf(const Bytes& bytes, uint32_t page, FltFileInfo* info, int32_t* reason = nullptr) {
    const std::string path = testfiles::tempPath("info.iff");
    testfiles::writeFile(path, bytes);
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    EXPECT_GE(file, 0);
    FltInfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = info;
    request.pageNumber = page;
    const int32_t result = fltInfo(&request);
    if (reason != nullptr) {
        FltFileInfo again{};
        request.fileInfo = &again;
        EXPECT_EQ(harness::callWithReason(FLT_OPERATION_INFO, &request, reason), result);
    }
    kernelClose(file);
    testfiles::removeFile(path);
    return result;
}

FltFileInfo hostPattern() {
    FltFileInfo info;
    std::memset(&info, 0xA5, sizeof info);
    std::memcpy(info.compressionName, "host's own", 11);
    return info;
}

const std::vector<uint32_t> kMap16(16, 0x102030);
const uint32_t kHam = 0x800;

Bytes mappedPage(uint16_t width, uint16_t height = 2) {
    return iff::ilbmPage(header(width, height, 4), Bytes(8), &kMap16);
}

class FltInfoTest : public KernelGuardedTest {};

struct GoodCase {
    const char* name;
    Bytes file;
    uint32_t page;
    Reported expected;
};

TEST_F(FltInfoTest, ReportsWhatTheHeadersSay) {
    const Bytes threePages = iff::catFile({mappedPage(10), mappedPage(20), mappedPage(30)});
    const Bytes oddItems =
        iff::catFile({iff::group("FORM", "PBM ", iff::bmhdChunk(header(99, 9, 8))),
                      iff::chunk("ANNO", Bytes(5, 'x')),  // odd size, followed by its pad byte
                      mappedPage(11), mappedPage(12)});
    // After the last page, one chunk header of size 0: exactly 8 bytes remain.
    const Bytes trailing8 = iff::catFile({mappedPage(13), iff::rawChunk("JUNK", 0, {})});
    const Bytes beforeBmhd =
        iff::group("FORM", "ILBM",
                   iff::camgChunk(kHam) + iff::chunk("cmap", Bytes(48)) +
                       iff::bmhdChunk(header(5, 5, 4)) + iff::chunk("body", Bytes(8)));
    const Bytes lastMapAndModeCount =
        iff::group("FORM", "ILBM",
                   iff::bmhdChunk(header(7, 3, 7, 0)) + iff::camgChunk(kHam) + iff::camgChunk(0) +
                       iff::camgChunk(kHam) + iff::chunk("BODY", Bytes(42)));
    const uint32_t ham = kHam;
    Bytes oneByteMore = mappedPage(16);
    oneByteMore.push_back(0);
    // An odd image data chunk at the end of the file without the pad byte its FORM counts.
    Bytes oddNoPad = iff::group(
        "FORM", "ILBM",
        iff::bmhdChunk(header(2, 2, 1)) + iff::chunk("BODY", {0xFF, 0x55, 0xFF, 0x55, 0x80}));
    oddNoPad.pop_back();

    const GoodCase cases[] = {
        {"4 planes, colour map, compressed",
         mappedPage(33, 7),
         1,
         {FORMAT_ILBM, 33, 7, 4, COLOR_KIND_MAPPED, "Run Length", 20 * 7, 1, 1}},
        {"single page, page 5 asked",
         mappedPage(33, 7),
         5,
         {FORMAT_ILBM, 33, 7, 4, COLOR_KIND_MAPPED, "Run Length", 20 * 7, 1, 1}},
        {"1 x 10 at 1 bit: 4-byte rows",
         iff::ilbmPage(header(1, 10, 1, 0), Bytes(20)),
         1,
         {FORMAT_ILBM, 1, 10, 1, COLOR_KIND_DEFAULT_PALETTE, "No Compression", 40, 1, 1}},
        {"page 0 is page 1",
         threePages,
         0,
         {FORMAT_ILBM_CAT, 10, 2, 4, COLOR_KIND_MAPPED, "Run Length", 8 * 2, 1, 3}},
        {"page 2 of 3",
         threePages,
         2,
         {FORMAT_ILBM_CAT, 20, 2, 4, COLOR_KIND_MAPPED, "Run Length", 12 * 2, 2, 3}},
        {"page 7 of 3",
         threePages,
         7,
         {FORMAT_ILBM_CAT, 30, 2, 4, COLOR_KIND_MAPPED, "Run Length", 16 * 2, 3, 3}},
        {"page 2^31 of 3",
         threePages,
         0x80000000u,
         {FORMAT_ILBM_CAT, 30, 2, 4, COLOR_KIND_MAPPED, "Run Length", 16 * 2, 3, 3}},
        {"page 0xFFFFFFFF of 3",
         threePages,
         0xFFFFFFFFu,
         {FORMAT_ILBM_CAT, 30, 2, 4, COLOR_KIND_MAPPED, "Run Length", 16 * 2, 3, 3}},
        {"items that are not pages",
         oddItems,
         1,
         {FORMAT_ILBM_CAT, 11, 2, 4, COLOR_KIND_MAPPED, "Run Length", 8 * 2, 1, 2}},
        {"8 bytes after the last page",
         trailing8,
         1,
         {FORMAT_ILBM_CAT, 13, 2, 4, COLOR_KIND_MAPPED, "Run Length", 8 * 2, 1, 1}},
        {"mode and map before the bitmap header do not count",
         beforeBmhd,
         1,
         {FORMAT_ILBM, 5, 5, 4, COLOR_KIND_DEFAULT_PALETTE, "Run Length", 4 * 5, 1, 1}},
        {"colours line by line (SHAM): 24-bit pixels",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(8, 1, 4)) + iff::chunk("SHAM", Bytes(34)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 24, 1, 1}},
        {"colours line by line (CTBL) on HAM6",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(6, 1, 6)) + iff::camgChunk(kHam) +
                        iff::chunk("CTBL", Bytes(32)) + iff::chunk("BODY", Bytes(8))),
         1,
         {FORMAT_ILBM, 6, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length + HAM6 ", 20, 1, 1}},
        {"palette changes (PCHG, the small form): 24-bit pixels",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(8, 1, 4)) +
                        iff::chunk("PCHG", iff::be16(0) + iff::be16(1) + Bytes(16)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 24, 1, 1}},
        {"Huffman-packed palette changes: 24-bit pixels",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(8, 1, 4)) +
                        iff::chunk("PCHG", iff::be16(1) + iff::be16(1) + Bytes(16) + iff::be32(2) +
                                               iff::be32(8) + Bytes(3)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 24, 1, 1}},
        {"colours line by line (CTBL) on one byte per pixel: 24-bit pixels",
         iff::group("FORM", "PBM ",
                    iff::bmhdChunk(header(8, 1, 8)) + iff::chunk("CTBL", Bytes(32)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 24, 1, 1}},
        {"colours line by line (SHAM) on 24 planes are left out",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(8, 1, 24)) + iff::chunk("SHAM", Bytes(34)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 24, 1, 1}},
        {"HAM3: 24-bit pixels",
         iff::ilbmPage(header(6, 1, 3), Bytes(6), &kMap16, &ham),
         1,
         {FORMAT_ILBM, 6, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length", 20, 1, 1}},
        {"the mode flag of hold-and-modify on 2 planes: colour-mapped",
         iff::ilbmPage(header(6, 1, 2), Bytes(4), &kMap16, &ham),
         1,
         {FORMAT_ILBM, 6, 1, 2, COLOR_KIND_MAPPED, "Run Length", 4, 1, 1}},
        {"a SHAM chunk without a whole table changes no colours",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(8, 1, 4)) + iff::chunk("SHAM", Bytes(33)) +
                        iff::chunk("BODY", Bytes(2))),
         1,
         {FORMAT_ILBM, 8, 1, 4, COLOR_KIND_DEFAULT_PALETTE, "Run Length", 4, 1, 1}},
        {"24 planes",
         iff::ilbmPage(header(10, 2, 24), Bytes(8)),
         1,
         {FORMAT_ILBM, 10, 2, 24, COLOR_KIND_TRUECOLOR, "Run Length", 32 * 2, 1, 1}},
        {"32 planes: 24-bit pixels",
         iff::ilbmPage(header(8, 1, 32, 0), Bytes(64)),
         1,
         {FORMAT_ILBM, 8, 1, 24, COLOR_KIND_TRUECOLOR, "No Compression", 24, 1, 1}},
        {"one-byte-per-pixel page",
         iff::group("FORM", "PBM ",
                    iff::bmhdChunk(header(5, 2, 8, 0)) + iff::chunk("BODY", Bytes(12))),
         1,
         {FORMAT_ILBM, 5, 2, 8, COLOR_KIND_DEFAULT_PALETTE, "No Compression", 8 * 2, 1, 1}},
        {"contiguous planes",
         iff::group("FORM", "ACBM",
                    iff::bmhdChunk(header(5, 2, 3, 0)) + iff::chunk("ABIT", Bytes(12))),
         1,
         {FORMAT_ILBM, 5, 2, 3, COLOR_KIND_DEFAULT_PALETTE, "No Compression", 4 * 2, 1, 1}},
        {"bytes after the outer group are not read",
         oneByteMore,
         1,
         {FORMAT_ILBM, 16, 2, 4, COLOR_KIND_MAPPED, "Run Length", 8 * 2, 1, 1}},
        {"odd outer size without its pad byte",
         oddNoPad,
         1,
         {FORMAT_ILBM, 2, 2, 1, COLOR_KIND_DEFAULT_PALETTE, "Run Length", 8, 1, 1}},
        {"1-plane page with the HAM flag is a colour-mapped page",
         iff::ilbmPage(header(8, 1, 1), Bytes(2), &kMap16, &ham),
         1,
         {FORMAT_ILBM, 8, 1, 1, COLOR_KIND_MAPPED, "Run Length", 4, 1, 1}},
        {"HAM6 with map",
         iff::ilbmPage(header(6, 10, 6), Bytes(8), &kMap16, &ham),
         1,
         {FORMAT_ILBM, 6, 10, 24, COLOR_KIND_TRUECOLOR, "Run Length + HAM6 ", 20 * 10, 1, 1}},
        {"HAM6 uncompressed, no map",
         iff::ilbmPage(header(6, 1, 6, 0), Bytes(12), nullptr, &ham),
         1,
         {FORMAT_ILBM, 6, 1, 24, COLOR_KIND_TRUECOLOR, "HAM6 ", 20, 1, 1}},
        {"HAM8",
         iff::ilbmPage(header(4, 1, 8), Bytes(8), &kMap16, &ham),
         1,
         {FORMAT_ILBM, 4, 1, 24, COLOR_KIND_TRUECOLOR, "Run Length + HAM8 ", 12, 1, 1}},
        {"HAM8 uncompressed",
         iff::ilbmPage(header(4, 1, 8, 0), Bytes(16), nullptr, &ham),
         1,
         {FORMAT_ILBM, 4, 1, 24, COLOR_KIND_TRUECOLOR, "HAM8 ", 12, 1, 1}},
        {"the last mode chunk counts: HAM7 uncompressed",
         lastMapAndModeCount,
         1,
         {FORMAT_ILBM, 7, 3, 24, COLOR_KIND_TRUECOLOR, "No Compression", 24 * 3, 1, 1}},
        {"width 64000",
         iff::ilbmPage(header(64000, 1, 1), Bytes(126)),
         1,
         {FORMAT_ILBM, 64000, 1, 1, COLOR_KIND_DEFAULT_PALETTE, "Run Length", 8000, 1, 1}},
        {"odd FORM size with its pad byte",
         iff::group("FORM", "ILBM",
                    iff::bmhdChunk(header(2, 2, 1)) + iff::chunk("BODY", {0xFD, 0x55, 0x80})),
         1,
         {FORMAT_ILBM, 2, 2, 1, COLOR_KIND_DEFAULT_PALETTE, "Run Length", 8, 1, 1}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        FltFileInfo info = hostPattern();
        const FltFileInfo before = info;
        ASSERT_EQ(infoOf(c.file, c.page, &info), SUCCESS);
        const Reported& e = c.expected;
        EXPECT_EQ(info.format, e.format);
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.bitsPerPixel, e.bitsPerPixel);
        EXPECT_EQ(info.colorKind, e.colorKind);
        EXPECT_EQ(info.colorOrder, 0);
        EXPECT_STREQ(info.compressionName, e.compressionName);
        EXPECT_EQ(info.imageSize, e.imageSize);
        EXPECT_EQ(info.pageNumber, e.pageNumber);
        EXPECT_EQ(info.pageCount, e.pageCount);
        // Bytes of the record that are not the module's stay the host's.
        EXPECT_EQ(0,
                  std::memcmp(info.hostReserved0, before.hostReserved0, sizeof info.hostReserved0));
        EXPECT_EQ(0,
                  std::memcmp(info.hostReserved1, before.hostReserved1, sizeof info.hostReserved1));
    }
}

struct BadCase {
    const char* name;
    Bytes file;
    uint32_t page;
    int32_t expected;  // the exact reason; fltInfo answers with the host's code for it
};

Bytes form(const Bytes& contents) { return iff::group("FORM", "ILBM", contents); }

TEST_F(FltInfoTest, RefusesWithExactlyItsCodeAndLeavesTheRecordAlone) {
    const Bytes page = mappedPage(16);
    const Bytes damagedSecond =
        iff::catFile({page, iff::group("FORM", "ILBM", iff::chunk("BMHD", Bytes(6)))});
    const uint32_t ham = kHam;

    const BadCase cases[] = {
        {"fewer than 12 bytes", Bytes(page.begin(), page.begin() + 11), 1, ERR_TRUNCATED},
        {"fewer than 12 bytes, not IFF", Bytes(5, 'x'), 1, ERR_BAD_FORMAT},
        {"file shorter than its outer group", Bytes(page.begin(), page.end() - 2), 1,
         ERR_TRUNCATED},
        {"LIST", iff::group("LIST", "ILBM", page), 1, ERR_UNSUPPORTED},
        {"unknown outer group", iff::group("PROP", "ILBM", page), 1, ERR_BAD_FORMAT},
        {"FORM of another type", iff::group("FORM", "8SVX", Bytes(40)), 1, ERR_BAD_FORMAT},
        {"0 planes", iff::ilbmPage(header(64000, 64000, 0), {}), 1, planeCountRefusal(0)},
        {"17 planes", iff::ilbmPage(header(8, 1, 17), Bytes(34)), 1, planeCountRefusal(17)},
        {"51 planes", iff::ilbmPage(header(8, 1, 51), Bytes(102)), 1, planeCountRefusal(51)},
        {"13 planes with a colour map", iff::ilbmPage(header(8, 1, 13), Bytes(26), &kMap16), 1,
         ERR_UNSUPPORTED},
        {"255 planes", iff::ilbmPage(header(8, 1, 255), Bytes(8)), 1, planeCountRefusal(255)},
        {"one-byte-per-pixel page of 9 bits",
         iff::group("FORM", "PBM ", iff::bmhdChunk(header(8, 1, 9)) + iff::chunk("BODY", Bytes(8))),
         1, planeCountRefusal(9)},
        {"compression 255", iff::ilbmPage(header(8, 1, 1, 255), Bytes(8)), 1,
         compressionRefusal(255)},
        {"compressed contiguous planes",
         iff::group("FORM", "ACBM", iff::bmhdChunk(header(8, 1, 1, 1)) + iff::chunk("ABIT", Bytes(8))),
         1, compressionRefusal(1)},
        {"uncompressed image data shorter than the picture",
         iff::ilbmPage(header(16, 4, 2, 0), Bytes(15)), 1, ERR_DAMAGED},
        {"packed image data shorter than any packing of the picture",
         iff::ilbmPage(header(64000, 64000, 8), Bytes(400)), 1, ERR_DAMAGED},
        {"image data cut short by the end of the file",
         [] {
             Bytes f = iff::ilbmPage(header(16, 4, 2, 0), Bytes(16));
             f.resize(f.size() - 3);
             f[7] = uint8_t(f.size() - 8);  // the outer group fits the file
             return f;
         }(),
         1, ERR_TRUNCATED},
        {"Huffman-packed palette changes without their compression header",
         form(iff::bmhdChunk(header(8, 1, 4)) + iff::chunk("PCHG", iff::be16(1) + iff::be16(1) + Bytes(16)) +
              iff::chunk("BODY", Bytes(2))),
         1, ERR_DAMAGED},
        {"palette changes of an unknown packing (PCHG compression 2)",
         form(iff::bmhdChunk(header(8, 1, 4)) + iff::chunk("PCHG", iff::be16(2) + iff::be16(1) + Bytes(26)) +
              iff::chunk("BODY", Bytes(2))),
         1, ERR_UNSUPPORTED},
        {"12 planes with a colour map", iff::ilbmPage(header(8, 1, 12), Bytes(24), &kMap16), 1,
         ERR_UNSUPPORTED},
        {"HAM with 17 planes", iff::ilbmPage(header(8, 1, 17), Bytes(34), nullptr, &ham), 1,
         planeCountRefusal(17)},
        {"width 64001", iff::ilbmPage(header(64001, 1, 1), Bytes(8)), 1, ERR_TOO_LARGE},
        {"height 64001", iff::ilbmPage(header(1, 64001, 1), Bytes(8)), 1, ERR_TOO_LARGE},
        {"no bitmap header", form(iff::chunk("ANNO", Bytes(6))), 1, ERR_DAMAGED},
        {"bitmap header shorter than its fields", form(iff::chunk("BMHD", Bytes(12))), 1,
         ERR_DAMAGED},
        {"bitmap header reaching past its page", form(iff::rawChunk("BMHD", 20, Bytes(12))), 1,
         ERR_DAMAGED},
        {"no image data", form(iff::bmhdChunk(header(8, 1, 1)) + iff::chunk("ANNO", Bytes(2))),
         1, ERR_DAMAGED},
        {"image data identifier of mixed case",
         form(iff::bmhdChunk(header(8, 1, 1)) + iff::chunk("Body", Bytes(2))), 1, ERR_DAMAGED},
        {"display mode reaching past its page",
         form(iff::bmhdChunk(header(8, 1, 1)) + iff::rawChunk("CAMG", 4, Bytes(2))), 1,
         ERR_DAMAGED},
        {"CAT without pages", iff::catFile({iff::chunk("ANNO", Bytes(4))}), 1, ERR_NO_PAGES},
        {"4 bytes after the last page", iff::catFile({page, Bytes(4)}), 1, ERR_TRUNCATED},
        {"damaged page asked for", damagedSecond, 2, ERR_DAMAGED},
        {"damaged last page reached by a page beyond it", damagedSecond, 9, ERR_DAMAGED},
        // Sizes that cannot be stepped over end the read instead of going backwards or
        // wrapping around.
        {"item smaller than its type", iff::catFile({iff::rawChunk("ANNO", 2, Bytes(4)), page}),
         1, ERR_DAMAGED},
        {"item of size 0", iff::catFile({iff::rawChunk("ANNO", 0, Bytes(4)), page}), 1,
         ERR_DAMAGED},
        {"item size 0xFFFFFFFF", iff::catFile({iff::rawChunk("ANNO", 0xFFFFFFFFu, Bytes(4))}), 1,
         ERR_DAMAGED},
        {"item size 0x80000000", iff::catFile({iff::rawChunk("ANNO", 0x80000000u, Bytes(4))}),
         1, ERR_DAMAGED},
        {"chunk before the bitmap header of size 0x80000000",
         form(iff::rawChunk("ANNO", 0x80000000u, {}) + iff::bmhdChunk(header(8, 1, 1))), 1,
         ERR_DAMAGED},
        {"chunk after the bitmap header of size 0xFFFFFFFE",
         form(iff::bmhdChunk(header(8, 1, 1)) + iff::rawChunk("ANNO", 0xFFFFFFFEu, {}) +
              iff::chunk("BODY", Bytes(2))),
         1, ERR_DAMAGED},
        {"colour map of size 0xFFFFFFFF",
         form(iff::bmhdChunk(header(8, 1, 1)) + iff::rawChunk("CMAP", 0xFFFFFFFFu, {}) +
              iff::chunk("BODY", Bytes(2))),
         1, ERR_DAMAGED},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FltFileInfo info = hostPattern();
        const FltFileInfo before = info;
        int32_t reason = 0;
        EXPECT_EQ(infoOf(c.file, c.page, &info, &reason), hostCodeFor(c.expected));
        EXPECT_EQ(reason, c.expected);
        EXPECT_EQ(0, std::memcmp(&info, &before, sizeof info));
    }
}

TEST_F(FltInfoTest, DamageInPagesNotAskedForGoesUnnoticed) {
    const Bytes file =
        iff::catFile({mappedPage(16), iff::group("FORM", "ILBM", iff::chunk("BMHD", Bytes(6)))});
    FltFileInfo info = hostPattern();
    ASSERT_EQ(infoOf(file, 1, &info), SUCCESS);
    EXPECT_EQ(info.pageCount, 2);
    EXPECT_EQ(info.width, 16);
}

TEST_F(FltInfoTest, HandleThatIsNotOpenGivesAReadFailure) {
    FltFileInfo info = hostPattern();
    const FltFileInfo before = info;
    FltInfoRequest request{};
    request.fileHandle = 12345;
    request.fileInfo = &info;
    EXPECT_EQ(fltInfo(&request), ERR_READ);
    EXPECT_EQ(0, std::memcmp(&info, &before, sizeof info));
}

// Every kernel call of a successful fltInfo, made to fail (or come up short) in turn.
TEST_F(FltInfoTest, EveryKernelFailureGivesItsCodeAndLeavesTheRecordAlone) {
    const uint32_t ham = kHam;
    struct Fixture {
        const char* name;
        Bytes file;
        uint32_t page;
    };
    const Fixture fixtures[] = {
        {"single page with map and mode", iff::ilbmPage(header(30, 4, 6), Bytes(8), &kMap16, &ham),
         1},
        {"page 2 of 3", iff::catFile({mappedPage(10), mappedPage(20), mappedPage(30)}), 2},
        {"beyond the last page",
         iff::catFile({mappedPage(10), iff::chunk("ANNO", Bytes(3)), mappedPage(30)}), 9},
    };
    struct Fault {
        KernelOp op;
        KernelFault kind;
    };
    const Fault faults[] = {{KERNEL_OP_ALLOC, KERNEL_FAULT_FAIL},
                            {KERNEL_OP_READ, KERNEL_FAULT_FAIL},
                            {KERNEL_OP_READ, KERNEL_FAULT_SHORT},
                            {KERNEL_OP_SEEK, KERNEL_FAULT_FAIL}};
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = testfiles::tempPath("sweep.iff");
        testfiles::writeFile(path, f.file);
        const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        ASSERT_GE(file, 0);
        const auto run = [&](FltFileInfo* info) {
            FltInfoRequest request{};
            request.fileHandle = file;
            request.fileInfo = info;
            request.pageNumber = f.page;
            return fltInfo(&request);
        };
        FltFileInfo good = hostPattern();
        kernelFaultReset();
        ASSERT_EQ(run(&good), SUCCESS);
        const KernelCounters calls = kernelCountersGet();
        for (const Fault& fault : faults)
            for (int64_t k = 1; k <= calls.calls[fault.op]; ++k) {
                SCOPED_TRACE(testing::Message()
                             << "op " << fault.op << " kind " << fault.kind << " call " << k);
                kernelFaultReset();
                const KernelCounters before = kernelCountersGet();
                kernelFaultArm(fault.op, k, fault.kind);
                FltFileInfo info = hostPattern();
                const FltFileInfo untouched = info;
                const int32_t result = run(&info);
                kernelFaultReset();
                EXPECT_EQ(kernelCountersGet().liveAllocations, before.liveAllocations);
                EXPECT_EQ(kernelSeek(file, 0, KERNEL_SEEK_SET), 0) << "the host's file stays open";
                if (result == SUCCESS) {
                    EXPECT_EQ(0, std::memcmp(&info, &good, sizeof info));
                    continue;
                }
                EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof info));
                if (fault.op == KERNEL_OP_ALLOC) {
                    EXPECT_EQ(result, ERR_NO_MEMORY);
                } else {
                    // A read cut short looks like a file cut short.
                    EXPECT_TRUE(result == ERR_READ || result == ERR_SEEK ||
                                result == ERR_TRUNCATED || result == ERR_DAMAGED)
                        << result;
                }
            }
        kernelClose(file);
        testfiles::removeFile(path);
    }
}

}  // namespace
