// Every kernel call of every operation, failed in turn (saves of encoded pages, with and without
// extras, and of whole pages copied as they are). For each operation a clean run counts
// the calls; then the operation runs again with call k of one kind failing (allocation null,
// open fails, read fails or comes up short, write fails or comes up short, seek fails), for
// every k. After each run:
//   - the result is SUCCESS with exactly the clean run's outcome, or a code of the table;
//   - every allocation is freed, every file the module opened is closed, no palette is lost;
//   - a file that existed is byte for byte as before; a new file is absent or empty;
//   - a save called its end callback exactly once, after closing its file, and restored the
//     bitmap's colour order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/file_checks.h"
#include "fuzz/page_probe.h"
#include "fuzz/result_tables.h"
#include "fuzz/save_script.h"
#include "kernel/kernel_faults.h"
#include "tests/support/host_calls.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/single_faults.h"
#include "tests/support/test_files.h"

namespace {

using fuzzing::Bytes;
using fuzzing::SaveScript;
using testfaults::Fault;

SaveScript pageScript(int32_t width, int32_t height, int32_t bits, uint32_t seed) {
    SaveScript script = fuzzing::randomPage(width, height, bits, seed);
    script.colorOrder = KERNEL_ORDER_SWAPPED;  // converted for the save and back afterwards
    return script;
}

// The multi-page file the edits start from: three pages written by our writer, the first two
// larger than the 1 KiB blocks the moves work in.
const Bytes& threePages() {
    static const Bytes file = [] {
        const std::string path = testfiles::tempPath("three.iff");
        const SaveScript pages[] = {pageScript(40, 30, 8, 1), pageScript(20, 19, 24, 2),
                                    pageScript(70, 5, 1, 3)};
        for (SaveScript page : pages) {
            page.format = FORMAT_ILBM_CAT;
            EXPECT_EQ(fuzzing::runSave(path, page).result, SUCCESS);
        }
        const Bytes bytes = testfiles::readFile(path);
        testfiles::removeFile(path);
        return bytes;
    }();
    return file;
}

const SaveScript& newPage() {
    static const SaveScript page = pageScript(37, 9, 4, 4);
    return page;
}

// What one run of an operation produced, compared with the clean run's.
struct Outcome {
    int32_t result = 0;
    Bytes info;                 // the FltFileInfo's bytes (info)
    fuzzing::PageProbe loaded;  // rows, palette and bitmap fields (load)
    Bytes file;                 // the file afterwards (saves and edits)
    bool fileExists = false;
    fuzzing::SaveSeen seen;
};

struct Operation {
    const char* name;
    fuzzing::Export calls;
    bool startsFromFile;  // the operation works on an existing file
    // Runs the operation on `path`; `host` is the handle the host opened for fltInfo.
    void (*run)(const std::string& path, KernelFile host, Outcome& out);
};

void runInfo(const std::string&, KernelFile host, Outcome& out) {
    FltFileInfo info;
    std::memset(&info, 0xA5, sizeof info);
    FltInfoRequest request{};
    request.fileHandle = host;
    request.fileInfo = &info;
    request.pageNumber = 2;
    out.result = fltInfo(&request);
    out.info.assign(reinterpret_cast<const uint8_t*>(&info),
                    reinterpret_cast<const uint8_t*>(&info) + sizeof info);
}

void runLoad(const std::string& path, KernelFile, Outcome& out) {
    KernelBitmap bitmap{};
    FltLoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.pageNumber = 2;
    const int32_t rowLength = packedRowLengthFor(20, 24);  // page 2 of the file
    out.result =
        harness::callLoad(request, [&out, rowLength](uint32_t, KernelBitmap*, uint8_t* strip,
                                                     int32_t, int32_t, int32_t, uint32_t) {
            out.loaded.rows.emplace_back(strip, strip + rowLength);
            return SUCCESS;
        });
    out.loaded.colorKind = bitmap.colorKind;
    out.loaded.colorOrder = bitmap.colorOrder;
    out.loaded.palette = harness::takePalette(bitmap);
}

template <int32_t Format, uint32_t PageFlags, uint32_t PageNumber>
void runSave(const std::string& path, KernelFile, Outcome& out) {
    SaveScript script = newPage();
    script.format = Format;
    script.pageFlags = PageFlags;
    script.pageNumber = PageNumber;
    out.seen = fuzzing::runSave(path, script);
    out.result = out.seen.result;
}

// The new page as a whole FORM, copied as it is (fltSaveExtended).
const Bytes& copiedPage() {
    static const Bytes page = [] {
        const std::string path = testfiles::tempPath("copied.iff");
        EXPECT_EQ(fuzzing::runSave(path, newPage()).result, SUCCESS);
        const Bytes bytes = testfiles::readFile(path);
        testfiles::removeFile(path);
        return bytes;
    }();
    return page;
}

template <int32_t Format, uint32_t PageFlags, uint32_t PageNumber>
void runCopy(const std::string& path, KernelFile, Outcome& out) {
    SaveScript script = fuzzing::wholePageScript(copiedPage(), Format);
    script.colorOrder = newPage().colorOrder;  // the bitmap, which a copy does not touch
    script.pageFlags = PageFlags;
    script.pageNumber = PageNumber;
    out.seen = fuzzing::runSave(path, script);
    out.result = out.seen.result;
}

// The new page as 8-bit values written to 4 planes, with a colour map of 16 entries of its own,
// a display mode, an aspect and extra chunks.
void runSaveWithExtras(const std::string& path, KernelFile, Outcome& out) {
    SaveScript script = newPage();
    script.bitsPerPixel = script.bitmapBitsPerPixel = 8;
    for (auto& row : script.rows) {
        row.resize(size_t(fuzzing::hostRowLength(script)));
        for (uint8_t& value : row) value &= 0x0F;
    }
    script.format = FORMAT_ILBM_CAT;
    script.pageFlags = PAGE_INSERT;
    script.pageNumber = 2;
    script.nullPaletteBlock = true;
    script.extended = true;
    script.extras.fields =
        EXTRA_PLANES | EXTRA_COLOR_MAP | EXTRA_DISPLAY_MODE | EXTRA_ASPECT | EXTRA_CHUNKS;
    script.extras.planeCount = 4;
    script.extras.colorCount = 16;
    script.colorMap.assign(16 * 4, 0x37);
    script.extras.displayMode = 0x8004;
    script.extras.xAspect = 10;
    script.extras.yAspect = 11;
    script.chunks = {'A', 'N', 'N', 'O', 0, 0, 0, 3, 'a', 'b', 'c', 0,
                     'G', 'R', 'A', 'B', 0, 0, 0, 4, 0,   1,   0,   2};
    out.seen = fuzzing::runSave(path, script);
    out.result = out.seen.result;
}

void runDelete(const std::string& path, KernelFile, Outcome& out) {
    FltDeleteRequest request{path.c_str(), 2};
    out.result = fltDeletePage(&request);
}

const Operation operations[] = {
    {"info", fuzzing::Export::Info, true, runInfo},
    {"load", fuzzing::Export::Load, true, runLoad},
    {"save_single", fuzzing::Export::Save, false, runSave<FORMAT_ILBM, 0, 0>},
    {"save_new_multi_page", fuzzing::Export::Save, false, runSave<FORMAT_ILBM_CAT, 0, 0>},
    {"append", fuzzing::Export::Save, true, runSave<FORMAT_ILBM_CAT, 0, 0>},
    {"insert", fuzzing::Export::Save, true, runSave<FORMAT_ILBM_CAT, PAGE_INSERT, 2>},
    {"replace", fuzzing::Export::Save, true, runSave<FORMAT_ILBM_CAT, PAGE_REPLACE, 2>},
    {"delete", fuzzing::Export::DeletePage, true, runDelete},
    {"copy_single", fuzzing::Export::Save, false, runCopy<FORMAT_ILBM, 0, 0>},
    {"copy_new_multi_page", fuzzing::Export::Save, false, runCopy<FORMAT_ILBM_CAT, 0, 0>},
    {"copy_append", fuzzing::Export::Save, true, runCopy<FORMAT_ILBM_CAT, 0, 0>},
    {"copy_insert", fuzzing::Export::Save, true, runCopy<FORMAT_ILBM_CAT, PAGE_INSERT, 2>},
    {"copy_replace", fuzzing::Export::Save, true, runCopy<FORMAT_ILBM_CAT, PAGE_REPLACE, 2>},
    {"insert_with_extras", fuzzing::Export::Save, true, runSaveWithExtras},
};

// One run: the starting file written, the fault armed, the operation run, the books checked.
Outcome runOnce(const Operation& operation, const std::string& path, const Fault* fault,
                int64_t nth, KernelCounters* calls, fuzzing::Findings& findings) {
    testfiles::removeFile(path);
    if (operation.startsFromFile) testfiles::writeFile(path, threePages());
    const fuzzing::KernelBooks books;
    const KernelFile host = operation.calls == fuzzing::Export::Info
                                ? kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ)
                                : -1;
    kernelFaultReset();
    if (fault) kernelFaultArm(fault->op, nth, fault->kind);
    Outcome out;
    operation.run(path, host, out);
    if (calls) *calls = kernelCountersGet();
    kernelFaultReset();
    if (host >= 0) kernelClose(host);
    books.check(findings, operation.name);
    out.fileExists = testfiles::fileExists(path);
    if (out.fileExists) out.file = testfiles::readFile(path);
    return out;
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.result == b.result && a.info == b.info && a.loaded.rows == b.loaded.rows &&
           a.loaded.colorKind == b.loaded.colorKind && a.loaded.colorOrder == b.loaded.colorOrder &&
           fuzzing::samePixels(a.loaded, b.loaded) && a.file == b.file &&
           a.fileExists == b.fileExists;
}

void checkFaulted(const Operation& operation, const Outcome& clean, const Outcome& out,
                  fuzzing::Findings& findings) {
    if (out.result == SUCCESS) {
        findings.expect(sameOutcome(clean, out),
                        "succeeded with another outcome than the clean run");
        return;
    }
    findings.expect(fuzzing::codeAllowed(operation.calls, out.result),
                    "returned " + std::to_string(out.result));
    if (operation.calls == fuzzing::Export::Save) {
        findings.expect(out.seen.endCalls == out.seen.beginCalls, "end callback not called once");
        findings.expect(out.seen.endAfterClose, "end callback ran with the file open");
        findings.expect(out.seen.orderAfter == newPage().colorOrder, "colour order not restored");
    }
    // A failed edit puts back what it had done; a failed save into a new file leaves nothing in
    // it (the module cannot remove a file).
    if (operation.startsFromFile) {
        findings.expect(out.fileExists && out.file == threePages(),
                        "a failed edit left the file changed");
    } else {
        findings.expect(out.file.empty(), "a failed save into a new file left bytes in it");
    }
}

// Test names and messages show the case by its name.
void PrintTo(const Operation& value, std::ostream* out) { *out << value.name; }

class FaultSweep : public KernelGuardedTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(FaultSweep, EveryFailedKernelCallEndsCleanly) {
    const Operation& operation = GetParam();
    const std::string path = testfiles::tempPath(std::string(operation.name) + ".iff");
    fuzzing::Findings cleanFindings;
    KernelCounters counted{};
    const Outcome clean = runOnce(operation, path, nullptr, 0, &counted, cleanFindings);
    ASSERT_EQ(clean.result, SUCCESS) << operation.name << " does not succeed without faults";
    ASSERT_TRUE(cleanFindings.clean()) << cleanFindings.text();

    int64_t runs = 0;
    int reported = 0;
    for (const Fault& fault : testfaults::singleFaults) {
        for (int64_t k = 1; k <= counted.calls[fault.op]; ++k, ++runs) {
            fuzzing::Findings findings;
            const Outcome out = runOnce(operation, path, &fault, k, nullptr, findings);
            checkFaulted(operation, clean, out, findings);
            if (!findings.clean() && ++reported <= 20)
                ADD_FAILURE() << operation.name << ", " << fault.name << " " << k << " of "
                              << counted.calls[fault.op] << " (result " << out.result
                              << "): " << findings.text();
        }
    }
    EXPECT_GT(runs, 0);
    testfiles::removeFile(path);
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(operations),
                         [](const ::testing::TestParamInfo<Operation>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
