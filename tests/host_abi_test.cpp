// The module as a 32-bit host sees it: loaded at run time, entry points found by ordinal (on
// Windows), records handed over as raw bytes at the host's offsets, and the stack balanced
// across every export and callback.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/kernel_api.h"
#include "tests/support/host_harness.h"
#include "tests/support/iff_builder.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"
#include "tests/win_host/abi_call.h"

#if FLT_HOST_ABI_32

namespace {

enum : uint16_t {
    ORDINAL_DLL_MAIN = 1,
    ORDINAL_INFO = 100,
    ORDINAL_LOAD = 101,
    ORDINAL_SAVE = 102,
    ORDINAL_DELETE_PAGE = 103,
    ORDINAL_CALL_WITH_REASON = 104,
    ORDINAL_SAVE_EXTENDED = 105,
};

struct Export {
    uint16_t ordinal;
    const char* name;
};
constexpr Export kExports[] = {{ORDINAL_DLL_MAIN, "DllMain"},
                               {ORDINAL_INFO, "fltInfo"},
                               {ORDINAL_LOAD, "fltLoad"},
                               {ORDINAL_SAVE, "fltSave"},
                               {ORDINAL_DELETE_PAGE, "fltDeletePage"},
                               {ORDINAL_CALL_WITH_REASON, "fltCallWithReason"},
                               {ORDINAL_SAVE_EXTENDED, "fltSaveExtended"}};

class HostAbi : public KernelGuardedTest {
protected:
    void SetUp() override {
        KernelGuardedTest::SetUp();
        ASSERT_TRUE(module_.loaded()) << "the module could not be loaded";
    }
    hostabi::Module module_;
};

TEST_F(HostAbi, EveryExportIsFoundByOrdinalAndByItsPlainName) {
    for (const Export& e : kExports) {
        const void* byOrdinal = module_.entry(e.ordinal, e.name);
        EXPECT_NE(byOrdinal, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, module_.entryByName(e.name)) << e.name;
    }
#if defined(_WIN32)
    for (const uint16_t unused : {uint16_t(2), uint16_t(99), uint16_t(106)})
        EXPECT_EQ(module_.entry(unused, ""), nullptr) << unused;
#endif
}

TEST_F(HostAbi, DllMainAnswersOneForEveryNotification) {
    const void* dllMain = module_.entry(ORDINAL_DLL_MAIN, "DllMain");
    ASSERT_NE(dllMain, nullptr);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) {  // process/thread detach and attach
        const uint32_t arguments[] = {0x10000000u, reason, 0u};
        const hostabi::MeasuredCall call = hostabi::callMeasured(dllMain, arguments, 3);
        EXPECT_EQ(call.result, 1u) << "reason " << reason;
        EXPECT_EQ(call.bytesPoppedByCallee, hostabi::calleePoppedBytes(3)) << "reason " << reason;
    }
}

// The stack measurement itself tells a callee that removes its arguments from one that leaves
// them to the caller, so a convention mismatch in the module cannot pass unseen.
__attribute__((stdcall, noinline)) uint32_t addPopped(uint32_t a, uint32_t b) { return a + b; }
__attribute__((cdecl, noinline)) uint32_t addLeft(uint32_t a, uint32_t b) { return a + b; }

TEST(StackMeasure, TellsCalleeCleanupFromCallerCleanup) {
    const uint32_t arguments[] = {40, 2};
    const hostabi::MeasuredCall popped =
        hostabi::callMeasured(reinterpret_cast<const void*>(&addPopped), arguments, 2);
    const hostabi::MeasuredCall left =
        hostabi::callMeasured(reinterpret_cast<const void*>(&addLeft), arguments, 2);
    EXPECT_EQ(popped.result, 42u);
    EXPECT_EQ(popped.bytesPoppedByCallee, 8u);
    EXPECT_EQ(left.result, 42u);
    EXPECT_EQ(left.bytesPoppedByCallee, 0u);
}

// ---- The host's side: records as raw bytes, callbacks in the host's calling convention. ----

// The host's callbacks are declared here, independently of the module's headers.
#if defined(_WIN32)
#define HOST_CALLBACK __attribute__((stdcall))
#else
#define HOST_CALLBACK
#endif

using Bytes = std::vector<uint8_t>;

// Record sizes: up to the end of the last field the module uses.
constexpr size_t INFO_REQUEST_SIZE = 0x114;
constexpr size_t FILE_INFO_SIZE = 0x4C;
constexpr size_t LOAD_REQUEST_SIZE = 0x5B0;
constexpr size_t SAVE_REQUEST_SIZE = 0x6AA;
constexpr size_t DELETE_REQUEST_SIZE = 0x08;
// Our kernel's bitmap: the module's fields, then the kernel's bytes per line and pixels.
constexpr size_t BITMAP_SIZE = 0x3C;

// A 2-plane page of 5 x 6 pixels with a colour map: pixel (x, y) has index (x + y) % 4.
constexpr int32_t kWidth = 5, kHeight = 6;
const std::vector<uint32_t> kColours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
uint32_t indexAt(int32_t x, int32_t y) { return uint32_t(x + y) % 4; }

Bytes twoPlanePage() {
    Bytes body;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int plane = 0; plane < 2; ++plane) {
            uint8_t row[2] = {0, 0};
            for (int32_t x = 0; x < kWidth; ++x)
                if ((indexAt(x, y) >> plane) & 1u) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            body.insert(body.end(), row, row + 2);
        }
    iff::BitmapHeader header;
    header.width = kWidth;
    header.height = kHeight;
    header.planes = 2;
    return iff::ilbmPage(header, body, &kColours);
}

// What the host's row callback saw during one fltLoad.
struct RowLog {
    uint32_t packedRowLength = 0;
    std::vector<Bytes> rows;
    std::vector<std::vector<uint32_t>> arguments;  // context, bitmap, flags, first, count, data
    std::vector<uintptr_t> stackAtEntry;
};
RowLog* rowLog = nullptr;

uint32_t HOST_CALLBACK hostRow(uint32_t context, uint32_t bitmap, uint32_t strip, uint32_t flags,
                               uint32_t firstRow, uint32_t rowCount, uint32_t userData) {
    uintptr_t sp;
    ABI_STACK_POINTER(sp);
    rowLog->stackAtEntry.push_back(sp);
    rowLog->arguments.push_back({context, bitmap, flags, firstRow, rowCount, userData});
    const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(strip));
    for (uint32_t i = 0; i < rowCount; ++i)
        rowLog->rows.emplace_back(bytes + i * rowLog->packedRowLength,
                                  bytes + (i + 1) * rowLog->packedRowLength);
    return 1;
}

// The host's side of one fltSave: rows to hand over, and what the callbacks saw.
struct SaveHost {
    int32_t bitsPerPixel = 2;
    std::vector<Bytes> rows;
    Bytes rowBuffer;
    Bytes paletteBlock;  // colour entries from byte 8
    uint32_t context = 0x0C0FFEE0;
    int32_t beginCalls = 0, endCalls = 0;
    std::vector<uint32_t> beginArguments;  // bitmap, bits, rows per strip, arg1, arg2
    std::vector<uint32_t> stripRows;
    std::vector<uint32_t> stripFlags;
    std::vector<uintptr_t> stackAtEntry;
};
SaveHost* saveHost = nullptr;

uint32_t HOST_CALLBACK hostBegin(uint32_t bitmap, uint32_t contextOut, uint32_t bits,
                                 uint32_t flags, uint32_t rowBufferOut, uint32_t rowsPerStrip,
                                 uint32_t arg1, uint32_t arg2, uint32_t paletteOut) {
    SaveHost& host = *saveHost;
    ++host.beginCalls;
    host.beginArguments = {bitmap, bits, rowsPerStrip,
                           arg1,   arg2, *reinterpret_cast<uint32_t*>(uintptr_t(flags))};
    *reinterpret_cast<uint32_t*>(uintptr_t(contextOut)) = host.context;
    *reinterpret_cast<uint32_t*>(uintptr_t(rowBufferOut)) =
        uint32_t(reinterpret_cast<uintptr_t>(host.rowBuffer.data()));
    *reinterpret_cast<uint32_t*>(uintptr_t(paletteOut)) =
        uint32_t(reinterpret_cast<uintptr_t>(host.paletteBlock.data()));
    return 1;
}

uint32_t HOST_CALLBACK hostStrip(uint32_t, uint32_t context, uint32_t rowBuffer, uint32_t firstRow,
                                 uint32_t, uint32_t flags, uint32_t, uint32_t, uint32_t) {
    uintptr_t sp;
    ABI_STACK_POINTER(sp);
    SaveHost& host = *saveHost;
    host.stackAtEntry.push_back(sp);
    host.stripRows.push_back(firstRow);
    host.stripFlags.push_back(flags);
    if (context != host.context || firstRow >= host.rows.size()) return 0x7001;
    const Bytes& row = host.rows[firstRow];
    std::copy(row.begin(), row.end(), reinterpret_cast<uint8_t*>(uintptr_t(rowBuffer)));
    return 1;
}

uint32_t HOST_CALLBACK hostEnd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++saveHost->endCalls;
    return 1;
}

// Every callback of one call entered at the same stack depth: the stack did not drift.
void expectOneStackDepth(const std::vector<uintptr_t>& entries) {
    ASSERT_FALSE(entries.empty());
    for (uintptr_t sp : entries) EXPECT_EQ(sp, entries.front()) << "the stack drifted";
}

class HostAbiCalls : public HostAbi {
protected:
    uint32_t call(uint16_t ordinal, const char* name, void* record) {
        const void* function = module_.entry(ordinal, name);
        EXPECT_NE(function, nullptr) << name;
        if (function == nullptr) return 0;
        const uint32_t argument = uint32_t(reinterpret_cast<uintptr_t>(record));
        const hostabi::MeasuredCall measured = hostabi::callMeasured(function, &argument, 1);
        EXPECT_EQ(measured.bytesPoppedByCallee, hostabi::calleePoppedBytes(1)) << name;
        return measured.result;
    }

    // fltInfo on a file opened with the kernel, as a host does; returns the raw FltFileInfo.
    hostabi::RawRecord info(const std::string& path, uint32_t page, uint32_t* result) {
        hostabi::RawRecord fileInfo(FILE_INFO_SIZE);
        hostabi::RawRecord request(INFO_REQUEST_SIZE);
        const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
        EXPECT_GE(file, 0);
        request.put32(0x04, uint32_t(file));
        request.putPointer(0x08, fileInfo.data());
        request.put32(0x110, page);
        request.seal();
        *result = call(ORDINAL_INFO, "fltInfo", request.data());
        kernelClose(file);
        EXPECT_TRUE(request.changedOutside({{0x04, 4}, {0x08, 4}, {0x110, 4}}).empty());
        return fileInfo;
    }

    // fltLoad of a page; the rows delivered and the bitmap fields the module set.
    RowLog load(const std::string& path, uint32_t page, int32_t width, int32_t bits,
                uint32_t* result, hostabi::RawRecord* bitmapOut = nullptr) {
        RowLog log;
        log.packedRowLength = uint32_t(((uint32_t(width) * uint32_t(bits) + 31) / 8) & ~3u);
        hostabi::RawRecord bitmap(BITMAP_SIZE);
        hostabi::RawRecord request(LOAD_REQUEST_SIZE);
        request.putPointer(0x00, path.c_str());
        request.putPointer(0x04, bitmap.data());
        request.putPointer(0x08, reinterpret_cast<const void*>(&hostRow));
        request.put32(0x0C, 0xDA7A0001);
        request.put32(0x5C, 0xC0C0C0C0);
        request.put32(0x5AC, page);
        request.seal();
        rowLog = &log;
        *result = call(ORDINAL_LOAD, "fltLoad", request.data());
        rowLog = nullptr;
        EXPECT_TRUE(request.changedOutside({}).empty()) << "the load request was written";
        EXPECT_TRUE(bitmap.changedOutside({{0x28, 4}, {0x2C, 4}, {0x30, 4}}).empty());
        for (const auto& arguments : log.arguments) {
            EXPECT_EQ(arguments[0], 0xC0C0C0C0u);
            EXPECT_EQ(arguments[1], uint32_t(reinterpret_cast<uintptr_t>(bitmap.data())));
            EXPECT_EQ(arguments[5], 0xDA7A0001u);
        }
        if (!log.stackAtEntry.empty()) expectOneStackDepth(log.stackAtEntry);
        const KernelPalette palette = bitmap.get32(0x28);
        if (palette != 0) kernelReleasePalette(palette);
        if (bitmapOut != nullptr) *bitmapOut = bitmap;
        return log;
    }

    // fltSave of `host.rows` (width x rows.size() pixels) as `format`.
    uint32_t save(const std::string& path, SaveHost& host, int32_t width, int32_t format,
                  uint32_t pageFlags = 0, uint32_t pageNumber = 0, uint32_t* flagsAfter = nullptr) {
        hostabi::RawRecord bitmap(BITMAP_SIZE);
        bitmap.put32(0x08, uint32_t(width));
        bitmap.put32(0x0C, uint32_t(host.rows.size()));
        bitmap.put32(0x10, uint32_t(host.bitsPerPixel));
        bitmap.put32(0x2C, 0);  // colour order 0
        bitmap.put32(0x34, 0);  // the kernel's own fields: no pixels of its own here
        bitmap.put32(0x38, 0);
        host.rowBuffer.assign(host.rows.front().size(), 0);
        host.paletteBlock.assign(8, 0xEE);
        for (uint32_t c : kColours)
            host.paletteBlock.insert(host.paletteBlock.end(),
                                     {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
        hostabi::RawRecord request(SAVE_REQUEST_SIZE);
        request.putPointer(0x00, path.c_str());
        request.putPointer(0x04, bitmap.data());
        request.put32(0x08, uint32_t(host.bitsPerPixel));
        request.put32(0x0C, uint32_t(format));
        request.put32(0x10, 0x00010000);  // a bit of the host's own
        request.put32(0x14, 0xA1A1A1A1);
        request.put32(0x18, 0xA2A2A2A2);
        request.put32(0x38, pageFlags);
        request.put32(0x40, pageNumber);
        request.putPointer(0x69E, reinterpret_cast<const void*>(&hostBegin));
        request.putPointer(0x6A2, reinterpret_cast<const void*>(&hostEnd));
        request.putPointer(0x6A6, reinterpret_cast<const void*>(&hostStrip));
        request.seal();
        bitmap.seal();
        saveHost = &host;
        const uint32_t result = call(ORDINAL_SAVE, "fltSave", request.data());
        saveHost = nullptr;
        EXPECT_TRUE(request.changedOutside({{0x10, 4}}).empty()) << "the save request was written";
        EXPECT_TRUE(bitmap.changedOutside({}).empty()) << "the bitmap was left changed";
        if (flagsAfter != nullptr) *flagsAfter = request.get32(0x10);
        EXPECT_EQ(host.beginCalls, 1);
        EXPECT_EQ(host.endCalls, 1);
        if (host.beginCalls == 1) {
            EXPECT_EQ(host.beginArguments[0], uint32_t(reinterpret_cast<uintptr_t>(bitmap.data())));
            EXPECT_EQ(host.beginArguments[1], uint32_t(host.bitsPerPixel));
            EXPECT_EQ(host.beginArguments[3], 0xA1A1A1A1u);
            EXPECT_EQ(host.beginArguments[4], 0xA2A2A2A2u);
        }
        if (!host.stackAtEntry.empty()) expectOneStackDepth(host.stackAtEntry);
        return result;
    }

    uint32_t deletePage(const std::string& path, uint32_t page) {
        hostabi::RawRecord request(DELETE_REQUEST_SIZE);
        request.putPointer(0x00, path.c_str());
        request.put32(0x04, page);
        return call(ORDINAL_DELETE_PAGE, "fltDeletePage", request.data());
    }
};

SaveHost twoBitImage(int32_t width, int32_t height) {
    SaveHost host;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < width; ++x) pixels.push_back(indexAt(x, y));
        host.rows.push_back(harness::packRow(pixels, 2));
    }
    return host;
}

SaveHost trueColourImage(int32_t width, int32_t height) {
    SaveHost host;
    host.bitsPerPixel = 24;
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < width; ++x) pixels.push_back(uint32_t(0x102030 * (x + 1) + y));
        host.rows.push_back(harness::packRow(pixels, 24));
    }
    return host;
}

TEST_F(HostAbiCalls, InfoFillsTheFileInfoAtTheHostsOffsets) {
    const std::string path = testfiles::tempPath("abi-info.iff");
    testfiles::writeFile(path, twoPlanePage());
    uint32_t result = 0;
    const hostabi::RawRecord fileInfo = info(path, 0, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(fileInfo.get32(0x00), 111u);
    EXPECT_EQ(fileInfo.get32(0x14), uint32_t(kWidth));
    EXPECT_EQ(fileInfo.get32(0x18), uint32_t(kHeight));
    EXPECT_EQ(fileInfo.get32(0x1C), 2u);
    EXPECT_EQ(fileInfo.get32(0x24), 4u * kHeight);  // 4-byte packed rows
    EXPECT_EQ(fileInfo.text(0x28, 20), "No Compression");
    EXPECT_EQ(fileInfo.get32(0x3C), 0u);
    EXPECT_EQ(fileInfo.get32(0x40), 0u);  // colour-mapped
    EXPECT_EQ(fileInfo.get32(0x44), 1u);
    EXPECT_EQ(fileInfo.get32(0x48), 1u);
    const std::vector<size_t> changed =
        fileInfo.changedOutside({{0x00, 4}, {0x14, 12}, {0x24, 4}, {0x28, 20}, {0x3C, 16}});
    EXPECT_TRUE(changed.empty()) << "first stray byte at " << (changed.empty() ? 0 : changed[0]);
    testfiles::removeFile(path);
}

TEST_F(HostAbiCalls, LoadDeliversEveryRowThroughTheHostsCallback) {
    const std::string path = testfiles::tempPath("abi-load.iff");
    testfiles::writeFile(path, twoPlanePage());
    uint32_t result = 0;
    hostabi::RawRecord bitmap(BITMAP_SIZE);
    const RowLog log = load(path, 1, kWidth, 2, &result, &bitmap);
    ASSERT_EQ(result, 1u);
    ASSERT_EQ(log.rows.size(), size_t(kHeight));
    EXPECT_EQ(bitmap.get32(0x2C), 0u);  // colour order
    EXPECT_EQ(bitmap.get32(0x30), 0u);  // colour-mapped
    EXPECT_NE(bitmap.get32(0x28), 0u);  // a palette
    for (int32_t y = 0; y < kHeight; ++y) {
        std::vector<uint32_t> pixels;
        for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(indexAt(x, y));
        EXPECT_EQ(log.rows[size_t(y)], harness::packRow(pixels, 2)) << "row " << y;
        const std::vector<uint32_t>& arguments = log.arguments[size_t(y)];
        const uint32_t edges = (y == 0 ? 0x4u : 0u) | (y == kHeight - 1 ? 0x8u : 0u);
        EXPECT_EQ(arguments[2], 0x3u | edges) << "row " << y;
        EXPECT_EQ(arguments[3], uint32_t(y));
        EXPECT_EQ(arguments[4], 1u);
    }
    testfiles::removeFile(path);
}

TEST_F(HostAbiCalls, SavedPageLoadsBackWithItsPixels) {
    const std::string path = testfiles::tempPath("abi-save.iff");
    SaveHost host = twoBitImage(kWidth, kHeight);
    ASSERT_EQ(save(path, host, kWidth, 111), 1u);
    EXPECT_EQ(host.stripRows.size(), size_t(kHeight));
    EXPECT_EQ(host.beginArguments[2], 1u);  // one row per strip
    uint32_t result = 0;
    const RowLog log = load(path, 1, kWidth, 2, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(log.rows, host.rows);
    testfiles::removeFile(path);
}

TEST_F(HostAbiCalls, PagesAreAppendedInsertedAndDeleted) {
    const std::string path = testfiles::tempPath("abi-pages.iff");
    SaveHost first = twoBitImage(5, 4);
    SaveHost second = trueColourImage(7, 3);
    SaveHost inserted = twoBitImage(9, 2);
    uint32_t flags = 0;
    ASSERT_EQ(save(path, first, 5, 112), 1u);  // creates the multi-page file
    ASSERT_EQ(save(path, second, 7, 112, 0, 0, &flags), 1u);
    EXPECT_EQ(flags, 0x00011000u);  // the host's bit and the 24-bit flag
    EXPECT_EQ(second.beginArguments[5], 0x00011000u);
    for (uint32_t seen : second.stripFlags) EXPECT_EQ(seen, 0x00011000u);
    ASSERT_EQ(save(path, inserted, 9, 112, 0x800, 1), 1u);  // in front of page 1

    const auto widths = [&] {
        std::vector<uint32_t> found;
        for (uint32_t page = 1;; ++page) {
            uint32_t result = 0;
            const hostabi::RawRecord fileInfo = info(path, page, &result);
            EXPECT_EQ(result, 1u);
            if (result != 1 || fileInfo.get32(0x44) != page) break;
            EXPECT_EQ(fileInfo.get32(0x00), 112u);
            found.push_back(fileInfo.get32(0x14));
            if (page == fileInfo.get32(0x48)) break;
        }
        return found;
    };
    EXPECT_EQ(widths(), (std::vector<uint32_t>{9, 5, 7}));

    ASSERT_EQ(deletePage(path, 2), 1u);
    EXPECT_EQ(widths(), (std::vector<uint32_t>{9, 7}));
    uint32_t result = 0;
    const RowLog log = load(path, 2, 7, 24, &result);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(log.rows, second.rows);
    EXPECT_EQ(deletePage(path, 3), uint32_t(int32_t(-310)));
    testfiles::removeFile(path);
}

// fltSaveExtended takes two arguments and pops both; its record's fields lie at the host's
// offsets: a whole page handed over by pointer goes in front of page 1 as it is.
TEST_F(HostAbiCalls, ExtendedSaveCopiesAWholePageFromTheRecordAtTheHostsOffsets) {
    const std::string path = testfiles::tempPath("abi-extended.iff");
    SaveHost first = twoBitImage(5, 4);
    ASSERT_EQ(save(path, first, 5, 112), 1u);
    const Bytes before = testfiles::readFile(path);
    const Bytes page = twoPlanePage();

    hostabi::RawRecord request(SAVE_REQUEST_SIZE);
    request.putPointer(0x00, path.c_str());
    request.put32(0x04, 0);  // no bitmap: a whole page has no pixels to hand over
    request.put32(0x0C, 112);
    request.put32(0x10, 0);
    request.put32(0x38, 0x800);  // insert
    request.put32(0x40, 1);
    request.seal();
    hostabi::RawRecord extras(0x30);
    extras.put32(0x00, 0x30);
    extras.put32(0x04, 0x20);  // a whole page
    extras.put32(0x28, uint32_t(page.size()));
    extras.putPointer(0x2C, page.data());
    extras.seal();
    const void* function = module_.entry(ORDINAL_SAVE_EXTENDED, "fltSaveExtended");
    ASSERT_NE(function, nullptr);
    const uint32_t arguments[2] = {uint32_t(reinterpret_cast<uintptr_t>(request.data())),
                                   uint32_t(reinterpret_cast<uintptr_t>(extras.data()))};
    const hostabi::MeasuredCall measured = hostabi::callMeasured(function, arguments, 2);
    EXPECT_EQ(measured.bytesPoppedByCallee, hostabi::calleePoppedBytes(2));
    ASSERT_EQ(measured.result, 1u);
    EXPECT_TRUE(request.changedOutside({}).empty()) << "the save request was written";
    EXPECT_TRUE(extras.changedOutside({}).empty()) << "the extras were written";

    const Bytes after = testfiles::readFile(path);
    ASSERT_EQ(after.size(), before.size() + page.size());
    EXPECT_TRUE(std::equal(page.begin(), page.end(), after.begin() + 12));
    EXPECT_TRUE(
        std::equal(before.begin() + 12, before.end(), after.begin() + 12 + long(page.size())));
    testfiles::removeFile(path);
}

// fltCallWithReason with its record laid out by the host: the operation at 0x00, the request
// at 0x04, the reason written at 0x08 and nothing else (0x0C, the extras of an extended save,
// is only read); the code is the operation's own.
TEST_F(HostAbiCalls, CallWithReasonWritesTheExactReasonAtItsOffset) {
    const std::string path = testfiles::tempPath("abi-reason.iff");
    // A page of 0 planes: a plane count that is not read.
    testfiles::writeFile(path, iff::ilbmPage(iff::header(16, 1, 0, 0), Bytes(4, 0x5A)));
    hostabi::RawRecord fileInfo(FILE_INFO_SIZE);
    hostabi::RawRecord infoRequest(INFO_REQUEST_SIZE);
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    ASSERT_GE(file, 0);
    infoRequest.put32(0x04, uint32_t(file));
    infoRequest.putPointer(0x08, fileInfo.data());
    infoRequest.put32(0x110, 1);
    hostabi::RawRecord call(0x10);
    call.put32(0x00, ORDINAL_INFO);
    call.put32(0x0C, 0);
    call.putPointer(0x04, infoRequest.data());
    call.seal();
    const uint32_t viaReason =
        this->call(ORDINAL_CALL_WITH_REASON, "fltCallWithReason", call.data());
    uint32_t plain = 0;
    (void)info(path, 1, &plain);
    kernelClose(file);
    EXPECT_EQ(viaReason, plain);
    EXPECT_EQ(int32_t(viaReason), ERR_UNSUPPORTED);
    EXPECT_EQ(int32_t(call.get32(0x08)), planeCountRefusal(0));
    EXPECT_TRUE(call.changedOutside({{0x08, 4}}).empty());

    hostabi::RawRecord deleteRequest(DELETE_REQUEST_SIZE);
    deleteRequest.putPointer(0x00, path.c_str());
    deleteRequest.put32(0x04, 1);
    call.put32(0x00, ORDINAL_DELETE_PAGE);
    call.putPointer(0x04, deleteRequest.data());
    EXPECT_EQ(int32_t(this->call(ORDINAL_CALL_WITH_REASON, "fltCallWithReason", call.data())),
              ERR_BAD_FORMAT);  // not a multi-page file
    EXPECT_EQ(int32_t(call.get32(0x08)), ERR_BAD_FORMAT);
    testfiles::removeFile(path);
}

}  // namespace

#else

TEST(HostAbi, NeedsThe32BitHostAbi) {
    GTEST_SKIP() << "the host's records and calling convention are 32-bit; this build is not";
}

#endif
