// The refusals of the host's table of result codes, through each export that reports them: the
// export answers with the table's code for the case, fltCallWithReason with the same code and
// the module's exact reason, and a host callback's own value passes both unchanged.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "abi/flt_exports.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
using iff::operator+;

// What one call gave: the export's code, and the reason when it ran through fltCallWithReason.
struct Answer {
    // A run through the plain export has no reason to give, so reason keeps its 0 and the table
    // test leaves it unchecked.
    int32_t code = 0;
    int32_t reason = 0;
};
// Runs the case once through its own export (withReason false) or through fltCallWithReason.
using CaseRun = std::function<Answer(bool withReason)>;

// One path serves the cases that don't name their own, and the static string lives on, so the
// c_str() pointers put into requests stay valid. Because the file is shared, a case has to write
// or remove it before its call.
const std::string& filePath() {
    static const std::string path = testfiles::tempPath("codes.iff");
    return path;
}

// Picks one of two routes to the same work. operation and request matter only on the route with a
// reason, plain only on the other, so the caller must build both from the same request record or
// the two answers can't be compared.
Answer viaExportOrReason(bool withReason, int32_t operation, void* request,
                         const std::function<int32_t()>& plain) {
    Answer answer;
    if (withReason) answer.code = harness::callWithReason(operation, request, &answer.reason);
    else answer.code = plain();
    return answer;
}

// fltInfo of `bytes` on a handle the host opened.
CaseRun info(const Bytes& bytes, uint32_t page = 1) {
    // The bytes and page are captured by copy because the closure runs long after the temporaries
    // of the table row are gone. Writing the file inside the closure gives both runs the same
    // starting file.
    return [bytes, page](bool withReason) {
        testfiles::writeFile(filePath(), bytes);
        // fltInfo takes an open handle rather than a name, so the case plays the host and opens
        // and closes the file itself.
        const KernelFile file =
            kernelOpen(filePath().c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        FltFileInfo described{};
        FltInfoRequest request{};
        request.fileHandle = file;
        request.fileInfo = &described;
        request.pageNumber = page;
        const Answer answer = viaExportOrReason(withReason, FLT_OPERATION_INFO, &request,
                                                [&] { return fltInfo(&request); });
        // The answer is kept in a local so that the handle can be closed after the export has read
        // through it and before the case returns.
        kernelClose(file);
        return answer;
    };
}

// fltLoad of `bytes` (none: no file), with a row callback that answers `rowAnswer`.
CaseRun load(const Bytes& bytes, int32_t rowAnswer = SUCCESS, bool nullName = false) {
    // Removing the file first is what makes empty bytes mean a missing file; otherwise the load
    // could find the one an earlier case left behind.
    return [bytes, rowAnswer, nullName](bool withReason) {
        testfiles::removeFile(filePath());
        if (!bytes.empty()) testfiles::writeFile(filePath(), bytes);
        KernelBitmap bitmap{};
        FltLoadRequest request{};
        request.fileName = nullName ? nullptr : filePath().c_str();
        request.bitmap = &bitmap;
        request.pageNumber = 1;
        Answer answer;
        // The harness makes the call for both routes here, since it has to supply the row
        // callback. A null reason pointer marks the plain run.
        answer.code = harness::callLoad(
            request,
            [rowAnswer](uint32_t, KernelBitmap*, uint8_t*, int32_t, int32_t, int32_t, uint32_t) {
                return rowAnswer;
            },
            withReason ? &answer.reason : nullptr);
        // The bitmap starts zeroed, so a palette other than 0 was put there by the load. It is
        // released whatever the result was, because a load can also be refused after the palette
        // was made.
        if (bitmap.palette != 0) kernelReleasePalette(bitmap.palette);
        return answer;
    };
}

// fltSave of a 4 x 2 picture of `bits` bits into a file that holds `existing` (none: no file).
struct SaveCase {
    Bytes existing;
    // The defaults describe a save that none of the table's refusals should hit, so a row changes
    // just the field that is to cause its refusal.
    int32_t format = FORMAT_ILBM;
    int32_t bits = 4;
    int32_t width = 4;
    int32_t beginAnswer = SUCCESS;
    bool nullName = false;
    std::string path;                    // empty: the test's file
    // KERNEL_OP_COUNT serves as the mark for no fault, and the closure in save() arms nothing when
    // it finds it.
    KernelOp faultOp = KERNEL_OP_COUNT;  // a kernel call made to fail, the first of its kind
};
// A save case changed from the default by `edit`.
SaveCase saving(const std::function<void(SaveCase&)>& edit) {
    // The edit runs at once, while the table is being built, so an edit may capture the test's
    // locals by reference. What save() keeps afterwards is a copy of the finished SaveCase.
    SaveCase c;
    edit(c);
    return c;
}
CaseRun save(const SaveCase& c) {
    return [c](bool withReason) {
        const std::string path = c.path.empty() ? filePath() : c.path;
        // Clears what the previous run may have written. The same case runs twice, and a picture
        // left by the first run would be an existing file to the second.
        testfiles::removeFile(path);
        if (!c.existing.empty()) testfiles::writeFile(path, c.existing);
        harness::SaveJob job;
        job.width = c.width;
        job.bitmapBitsPerPixel = c.bits;
        job.height = 2;
        // There are two rows to match the height of 2. Four pixels take 2 bytes at 4 bits and 8
        // bytes at 16 bits, so 8 bytes hold a row of the default width at either depth.
        job.rows.assign(2, Bytes(8, 0x5A));
        // A 4-bit pixel can have 16 values, so the palette has 16 entries.
        job.palette.assign(16, KernelColor{1, 2, 3, 0});
        job.beginResult = c.beginAnswer;
        job.askReason = withReason;
        // The fault is armed after the file is prepared, so the setup above can't use it up and
        // the first call of that kind comes from the save.
        if (c.faultOp != KERNEL_OP_COUNT) kernelFaultArm(c.faultOp, 1, KERNEL_FAULT_FAIL);
        Answer answer;
        answer.code = harness::save(c.nullName ? std::string() : path, job, c.format, c.bits);
        // Disarms a fault that the save may not have reached, which could otherwise hit a later
        // case.
        kernelFaultReset();
        answer.reason = job.reason;
        return answer;
    };
}

// fltDeletePage of page `page` of `bytes` (none: no file).
CaseRun deletePage(const Bytes& bytes, int32_t page) {
    // The file is written anew for each run, so the second run would still see the full set of
    // pages even if the first had deleted one.
    return [bytes, page](bool withReason) {
        testfiles::removeFile(filePath());
        if (!bytes.empty()) testfiles::writeFile(filePath(), bytes);
        FltDeleteRequest request{filePath().c_str(), page};
        return viaExportOrReason(withReason, FLT_OPERATION_DELETE_PAGE, &request,
                                 [&] { return fltDeletePage(&request); });
    };
}

// The smallest plain page the cases need: 16 pixels in one plane are 2 bytes, and two uncompressed
// rows make the 4 bytes of image data.
Bytes onePlane() { return iff::ilbmPage(iff::header(16, 2, 1, 0), Bytes(4, 0x5A)); }

// Wraps any contents in an ILBM group, so a case can leave out or rename a chunk that ilbmPage
// would supply.
Bytes form(const Bytes& contents) { return iff::group("FORM", "ILBM", contents); }

constexpr int32_t HOST_VALUE = 0x7357;

class ResultCodes : public KernelGuardedTest {};

// Each row is checked three ways, because code and reason can differ. The file cut short gives
// ERR_READ from fltInfo and ERR_BAD_FORMAT from fltLoad, yet ERR_TRUNCATED is the reason for both.
TEST_F(ResultCodes, EveryExportAnswersWithTheTablesCodeAndTellsTheExactReason) {
    const Bytes page = onePlane();
    // Two bytes go from the end while the lengths inside the file still count them, so the outer
    // group claims more than the file has.
    const Bytes cut(page.begin(), page.end() - 2);
    // With two pages, the page numbers 0 and 3 used below lie just outside the range at either
    // end.
    const Bytes catTwo = iff::catFile({page, page});
    Bytes padded = catTwo;
    // The 40 bytes are added after the group was built, so its stored length doesn't cover them.
    padded.resize(padded.size() + 40, 0x1A);
    // One pixel over the limit of 64000. A row of 64001 pixels rounds up to 4001 words, or 8002
    // bytes, which is what the cases supply, so the width alone is at fault and not the amount of
    // data.
    iff::BitmapHeader wide = iff::header(64001, 1, 1, 0);
    iff::BitmapHeader unknownMethod = iff::header(16, 2, 1, 0);
    unknownMethod.compression = 255;
    const std::vector<uint32_t> map = {0x000000, 0xFFFFFF};
    // 0x7F starts a literal group of 127 + 1 = 128 bytes, and the resize appends exactly those,
    // 129 bytes in all. The page it goes into is 16 by 2 in one plane, 4 bytes, so the group runs
    // past the whole picture and not merely into the next scanline.
    Bytes runPastTheRow = {0x7F};
    runPastTheRow.resize(129, 0x55);
    const std::string noFolder = testfiles::tempPath("no-such-folder") + "/codes.iff";

    struct Row {
        const char* what;
        CaseRun run;
        int32_t code;    // as the host's table names it for this export
        int32_t reason;  // the exact reason beside it
    };
    // Building the table calls no export: info, load, save and deletePage return closures, and the
    // work is done in the loop below.
    const Row rows[] = {
        // fltInfo reports the header reader's refusals.
        {"info: fewer bytes than a header, of an IFF file",
         info(Bytes(page.begin(), page.begin() + 11)), ERR_READ, ERR_TRUNCATED},
        {"info: a file shorter than its outer group", info(cut), ERR_READ, ERR_TRUNCATED},
        {"info: a handle that is not open",
         [](bool withReason) {
             // info() opens a real file, so this case builds its own request around a handle
             // number that no open returned.
             FltFileInfo described{};
             FltInfoRequest request{};
             request.fileHandle = 4321;
             request.fileInfo = &described;
             return viaExportOrReason(withReason, FLT_OPERATION_INFO, &request,
                                      [&] { return fltInfo(&request); });
         },
         ERR_READ, ERR_READ},
        {"info: not an IFF file", info(Bytes(40, 'x')), ERR_BAD_FORMAT, ERR_BAD_FORMAT},
        {"info: a FORM of another type", info(iff::group("FORM", "8SVX", Bytes(40))),
         ERR_BAD_FORMAT, ERR_BAD_FORMAT},
        {"info: a page without image data",
         info(form(iff::bmhdChunk(iff::header(8, 1, 1)) + iff::chunk("ANNO", Bytes(2)))),
         ERR_BAD_FORMAT, ERR_DAMAGED},
        {"info: image data in a chunk of mixed case",
         info(form(iff::bmhdChunk(iff::header(8, 1, 1)) + iff::chunk("Body", Bytes(2)))),
         ERR_BAD_FORMAT, ERR_DAMAGED},
        {"info: a page without a bitmap header", info(form(iff::chunk("BODY", Bytes(4)))),
         ERR_BAD_FORMAT, ERR_DAMAGED},
        {"info: a LIST file", info(iff::group("LIST", "ILBM", page)), ERR_UNSUPPORTED,
         ERR_UNSUPPORTED},
        {"info: a plane count that is not read",
         info(iff::ilbmPage(iff::header(16, 2, 17, 0), Bytes(136))), ERR_UNSUPPORTED,
         planeCountRefusal(17)},
        {"info: 0 planes", info(iff::ilbmPage(iff::header(16, 2, 0, 0), Bytes(4))), ERR_UNSUPPORTED,
         planeCountRefusal(0)},
        {"info: a compression method that is not known",
         info(iff::ilbmPage(unknownMethod, Bytes(4))), ERR_UNSUPPORTED, compressionRefusal(255)},
        {"info: a colour map on a page of more than 8 planes",
         info(iff::ilbmPage(iff::header(16, 1, 12, 0), Bytes(24), &map)), ERR_UNSUPPORTED,
         ERR_UNSUPPORTED},
        {"info: a width above 64000", info(iff::ilbmPage(wide, Bytes(8002))), ERR_TOO_LARGE,
         ERR_TOO_LARGE},
        {"info: a multi-page file without pages",
         info(iff::catFile({iff::chunk("ANNO", Bytes(4))})), ERR_NO_PAGES, ERR_NO_PAGES},
        // fltLoad reports every failure of the reader's as ERR_BAD_FORMAT.
        {"load: no file name", load(page, SUCCESS, true), ERR_NO_FILE_NAME, ERR_NO_FILE_NAME},
        {"load: no such file", load({}), ERR_OPEN_FOR_READ, ERR_OPEN_FOR_READ},
        {"load: a file shorter than its outer group", load(cut), ERR_BAD_FORMAT, ERR_TRUNCATED},
        {"load: a plane count that is not read",
         load(iff::ilbmPage(iff::header(16, 2, 17, 0), Bytes(136))), ERR_BAD_FORMAT,
         planeCountRefusal(17)},
        {"load: a width above 64000", load(iff::ilbmPage(wide, Bytes(8002))), ERR_BAD_FORMAT,
         ERR_TOO_LARGE},
        {"load: a ByteRun1 run past the end of a scanline",
         load(iff::ilbmPage(iff::header(16, 2, 1, 1), runPastTheRow, &map)), ERR_BAD_FORMAT,
         ERR_BAD_FORMAT},
        {"load: the row callback's own value", load(page, HOST_VALUE), HOST_VALUE, HOST_VALUE},
        {"load: a row callback's value that is also one of the module's reasons",
         load(page, ERR_TRUNCATED), ERR_TRUNCATED, ERR_TRUNCATED},
        // fltSave.
        {"save: no file name", save(saving([](SaveCase& c) { c.nullName = true; })),
         ERR_NO_FILE_NAME, ERR_NO_FILE_NAME},
        {"save: a bit count that is not written", save(saving([](SaveCase& c) { c.bits = 16; })),
         ERR_BAD_BITS_PER_PIXEL, ERR_BAD_BITS_PER_PIXEL},
        {"save: a width above the save's limit", save(saving([](SaveCase& c) { c.width = 65536; })),
         ERR_TOO_LARGE, ERR_TOO_LARGE},
        {"save: a format other than 111 and 112", save(saving([](SaveCase& c) { c.format = 113; })),
         ERR_UNSUPPORTED, ERR_UNSUPPORTED},
        {"save: a file that cannot be created",
         save(saving([&](SaveCase& c) { c.path = noFolder; })), ERR_OPEN_FOR_WRITE,
         ERR_OPEN_FOR_WRITE},
        {"save: a write that fails", save(saving([](SaveCase& c) { c.faultOp = KERNEL_OP_WRITE; })),
         ERR_OPEN_FOR_WRITE, ERR_WRITE},
        {"save: a page into a file that does not start with CAT", save(saving([&](SaveCase& c) {
             c.existing = page;
             c.format = FORMAT_ILBM_CAT;
         })),
         ERR_BAD_FORMAT, ERR_BAD_FORMAT},
        {"save: a page into a multi-page file with bytes after its group",
         save(saving([&](SaveCase& c) {
             // The code is the same as for a file that doesn't start with CAT; the reason is what
             // tells the two refusals apart.
             c.existing = padded;
             c.format = FORMAT_ILBM_CAT;
         })),
         ERR_BAD_FORMAT, ERR_OUTER_GROUP_LENGTH},
        {"save: the begin callback's own value",
         save(saving([](SaveCase& c) { c.beginAnswer = HOST_VALUE; })), HOST_VALUE, HOST_VALUE},
        // fltDeletePage.
        {"delete: no such file", deletePage({}, 1), ERR_OPEN_FOR_WRITE, ERR_OPEN_FOR_WRITE},
        {"delete: a file that does not start with CAT", deletePage(page, 1), ERR_BAD_FORMAT,
         ERR_BAD_FORMAT},
        {"delete: a page beyond the last", deletePage(catTwo, 3), ERR_PAGE_OUT_OF_RANGE,
         ERR_PAGE_OUT_OF_RANGE},
        {"delete: page 0", deletePage(catTwo, 0), ERR_PAGE_OUT_OF_RANGE, ERR_PAGE_OUT_OF_RANGE},
        {"delete: the only page", deletePage(iff::catFile({page}), 1), ERR_LAST_PAGE,
         ERR_LAST_PAGE},
        {"delete: a multi-page file with bytes after its group", deletePage(padded, 1),
         ERR_BAD_FORMAT, ERR_OUTER_GROUP_LENGTH},
    };
    // The checks are EXPECT, so a failing row doesn't hide the ones after it, and the trace names
    // the row that failed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Answer plain = row.run(false);
        const Answer explained = row.run(true);
        EXPECT_EQ(plain.code, row.code);
        EXPECT_EQ(explained.code, row.code);
        EXPECT_EQ(explained.reason, row.reason);
    }
    testfiles::removeFile(filePath());
}

// The record of fltCallWithReason: an unknown operation and a missing request are refused, and
// only the reason field is written.
TEST_F(ResultCodes, CallWithReasonRefusesWhatItCannotRun) {
    // The request is a valid record here, so the unknown operation is the sole ground for the
    // refusal.
    FltReasonRequest call{};
    call.operation = 99;
    FltDeleteRequest request{"x", 1};
    call.request = &request;
    call.reason = 0;
    EXPECT_EQ(fltCallWithReason(&call), ERR_UNSUPPORTED);
    EXPECT_EQ(call.reason, ERR_UNSUPPORTED);
    EXPECT_EQ(call.operation, 99);
    call.operation = FLT_OPERATION_DELETE_PAGE;
    // Now the operation is known and the request is missing. The reason still holds
    // ERR_UNSUPPORTED from the first call, so finding ERR_BAD_FORMAT in it proves that it was
    // written again.
    call.request = nullptr;
    EXPECT_EQ(fltCallWithReason(&call), ERR_BAD_FORMAT);
    EXPECT_EQ(call.reason, ERR_BAD_FORMAT);
    // Without a record there is no field to write a reason to, so the return value alone carries
    // the refusal.
    EXPECT_EQ(fltCallWithReason(nullptr), ERR_BAD_FORMAT);
}

}  // namespace
