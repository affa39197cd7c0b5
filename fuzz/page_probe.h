// Reads one page as a host does, fltInfo on an open handle and then fltLoad by name, and holds
// the module to what it promises about that page: codes of the table, a FltFileInfo that is
// either untouched or consistent, fltLoad agreeing with fltInfo on the page and its rows, strip
// calls in order with the right flags, and the kernel's books balanced after each call.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "fuzz/findings.h"
#include "fuzz/kernel_books.h"
#include "fuzz/result_tables.h"
#include "ilbm/ilbm_layout.h"
#include "kernel/kernel_api.h"
#include "tests/support/host_calls.h"

namespace fuzzing {

using Bytes = std::vector<uint8_t>;
using Row = std::vector<uint8_t>;

struct ProbeOptions {
    uint32_t page = 1;
    int32_t stopRow = -1;  // >= 0: the row callback returns stopValue for that row
    int32_t stopValue = 0;
    bool budget = true;  // bound the reads and seeks by the file's size and the page's height
    // A few bytes can describe a page of 64000 x 64000 pixels: the row callback stops a load
    // once this many bytes of rows have come (unless the options stop it earlier), so every
    // input costs bounded time.
    int64_t maxRowBytes = int64_t(8) << 20;
};

// What the row callback returns to stop a load at maxRowBytes.
constexpr int32_t ENOUGH_ROWS = 0x5709;

struct PageProbe {
    int32_t infoResult = 0, loadResult = 0;
    int32_t infoReason = 0, loadReason = 0;  // the exact reasons, from fltCallWithReason
    FltFileInfo info{};
    std::vector<Row> rows;  // kept while they fit a few MiB; `delivered` counts them all
    int32_t delivered = 0;
    uint32_t rowSum = 0;               // over every byte of every row delivered
    std::vector<KernelColor> palette;  // entries of the palette fltLoad stored, if any
    int32_t colorKind = -1, colorOrder = -1;
    bool capped = false;  // the load was stopped at maxRowBytes
};

namespace detail {

struct RowSink {
    PageProbe* probe;
    int32_t packedRowLength;
    int32_t expectedRow;
    Findings* findings;
    const ProbeOptions* options;
    int32_t height;

    int32_t take(uint32_t context, uint8_t* strip, int32_t flags, int32_t firstRow,
                 int32_t rowCount, uint32_t userData) {
        if (context != 0xC0C0 || userData != 0xDA7A) findings->add("row callback got wrong values");
        int32_t expectedFlags = STRIP_ALWAYS;
        if (expectedRow == 0) expectedFlags |= STRIP_FIRST;
        if (expectedRow + 1 >= height) expectedFlags |= STRIP_LAST;
        if (firstRow != expectedRow || rowCount != 1 || flags != expectedFlags)
            findings->add("strip call (row " + std::to_string(firstRow) + ", count " +
                          std::to_string(rowCount) + ", flags " + std::to_string(flags) +
                          ") where row " + std::to_string(expectedRow) + " was due");
        if (expectedRow >= height) findings->add("a strip beyond the page's height");
        ++expectedRow;
        ++probe->delivered;
        // Every byte fltInfo's row length promises is read, also of rows not kept: a strip
        // shorter than that is an AddressSanitizer report, not bytes of another buffer.
        for (int32_t i = 0; i < packedRowLength; ++i)
            probe->rowSum = probe->rowSum * 31u + strip[i];
        constexpr size_t KEPT_BYTES = size_t(4) << 20;
        if (size_t(packedRowLength) * size_t(probe->delivered) <= KEPT_BYTES)
            probe->rows.emplace_back(strip, strip + packedRowLength);
        if (firstRow == options->stopRow) return options->stopValue;
        return SUCCESS;
    }
};

inline bool knownCompressionName(const char* name) {
    static const char* const names[] = {
        "Run Length", "Run Length + HAM6 ",  "Run Length + HAM8 ", "No Compression", "HAM6 ",
        "HAM8 ",      "Vertical Run Length", "Nibble Deltas"};
    if (std::memchr(name, 0, COMPRESSION_NAME_LENGTH) == nullptr) return false;
    for (const char* known : names)
        if (std::strcmp(name, known) == 0) return true;
    return false;
}

inline void checkInfo(const FltFileInfo& info, uint32_t requested, Findings& findings) {
    const bool multi = info.format == FORMAT_ILBM_CAT;
    findings.expect(info.format == FORMAT_ILBM || multi,
                    "fltInfo: format " + std::to_string(info.format));
    findings.expect(
        info.pageCount >= 1 && info.pageNumber >= 1 && info.pageNumber <= uint32_t(info.pageCount),
        "fltInfo: page " + std::to_string(info.pageNumber) + " of " +
            std::to_string(info.pageCount));
    if (!multi) {
        findings.expect(info.pageNumber == 1 && info.pageCount == 1,
                        "fltInfo: a single-page file reports more than one page");
    } else if (info.pageCount >= 1) {
        const uint32_t wanted = requested == 0 ? 1 : requested;
        const uint32_t expected =
            wanted > uint32_t(info.pageCount) ? uint32_t(info.pageCount) : wanted;
        findings.expect(info.pageNumber == expected,
                        "fltInfo: page " + std::to_string(info.pageNumber) +
                            " reported for a request of " + std::to_string(requested));
    }
    findings.expect(
        info.width >= 0 && uint32_t(info.width) <= MAX_IMAGE_DIMENSION && info.height >= 0 &&
            uint32_t(info.height) <= MAX_IMAGE_DIMENSION,
        "fltInfo: size " + std::to_string(info.width) + "x" + std::to_string(info.height));
    findings.expect(info.bitsPerPixel >= 0 && info.bitsPerPixel <= 255 && info.bitsPerPixel != 16,
                    "fltInfo: " + std::to_string(info.bitsPerPixel) + " bits per pixel");
    findings.expect(
        info.colorKind >= COLOR_KIND_MAPPED && info.colorKind <= COLOR_KIND_DEFAULT_PALETTE,
        "fltInfo: colour kind " + std::to_string(info.colorKind));
    findings.expect(info.colorOrder == 0,
                    "fltInfo: colour order " + std::to_string(info.colorOrder));
    findings.expect(
        info.imageSize ==
            imageSizeFor(packedRowLengthFor(info.width, info.bitsPerPixel), info.height),
        "fltInfo: image size " + std::to_string(info.imageSize));
    findings.expect(knownCompressionName(info.compressionName),
                    "fltInfo: unknown compression name");
}

inline FltFileInfo hostPattern() {
    FltFileInfo info;
    std::memset(&info, 0xA5, sizeof info);
    std::memcpy(info.compressionName, "host's own", 11);
    return info;
}

inline int64_t fileSizeOf(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return 0;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fclose(in);
    return size < 0 ? 0 : size;
}

}  // namespace detail

// The bound on reads and seeks: a walk steps at least one 8-byte header per read, and a load
// reads each row once; everything else is a few calls.
inline int64_t workCap(int64_t fileSize, int64_t rows) { return fileSize + 2 * rows + 64; }

// fltInfo on a handle the host opened, as the host does; the module must leave it open. Then
// fltCallWithReason on the same page, which must answer alike, for the exact reason (*reason).
inline int32_t describePage(const std::string& path, const ProbeOptions& options, FltFileInfo* out,
                            Findings& findings, int32_t* reason = nullptr) {
    const int64_t fileSize = detail::fileSizeOf(path);
    const KernelFile hostFile = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (hostFile < 0) {
        findings.add("the scratch file cannot be opened");
        return ERR_OPEN_FOR_READ;
    }
    KernelBooks books;
    int32_t result;
    {
        WorkBudget budget(options.budget ? workCap(fileSize, 0) : 0);
        FltFileInfo info = detail::hostPattern();
        const FltFileInfo untouched = info;
        FltInfoRequest request{};
        request.fileHandle = hostFile;
        request.fileInfo = &info;
        request.pageNumber = options.page;
        result = fltInfo(&request);
        *out = info;
        budget.check(findings, "fltInfo");
        findings.expect(codeAllowed(Export::Info, result),
                        "fltInfo returned " + std::to_string(result));
        if (result == SUCCESS) detail::checkInfo(info, options.page, findings);
        else
            findings.expect(std::memcmp(&info, &untouched, sizeof info) == 0,
                            "fltInfo failed but changed the host's FltFileInfo");
    }
    {
        FltFileInfo again = detail::hostPattern();
        FltInfoRequest request{};
        request.fileHandle = hostFile;
        request.fileInfo = &again;
        request.pageNumber = options.page;
        int32_t exact = 0;
        const int32_t code = harness::callWithReason(FLT_OPERATION_INFO, &request, &exact);
        findings.expect(code == result, "fltCallWithReason answered fltInfo's " +
                                            std::to_string(result) + " with " +
                                            std::to_string(code));
        findings.expect(reasonAllowed(Export::Info, exact),
                        "fltInfo's reason " + std::to_string(exact));
        findings.expect(codeFitsReason(Export::Info, code, exact),
                        "fltInfo returned " + std::to_string(code) + " for the reason " +
                            std::to_string(exact));
        if (reason != nullptr) *reason = exact;
    }
    books.check(findings, "fltInfo");
    kernelClose(hostFile);
    return result;
}

inline PageProbe probePage(const std::string& path, const ProbeOptions& requested,
                           Findings& findings) {
    PageProbe probe;
    const int64_t fileSize = detail::fileSizeOf(path);
    probe.infoResult = describePage(path, requested, &probe.info, findings, &probe.infoReason);
    ProbeOptions options = requested;
    if (probe.infoResult == SUCCESS && options.stopRow < 0 && options.maxRowBytes > 0) {
        const int64_t rowBytes =
            std::max<int64_t>(packedRowLengthFor(probe.info.width, probe.info.bitsPerPixel), 1);
        if (rowBytes * probe.info.height > options.maxRowBytes) {
            options.stopRow = int32_t(std::max<int64_t>(options.maxRowBytes / rowBytes, 1) - 1);
            options.stopValue = ENOUGH_ROWS;
            probe.capped = true;
        }
    }

    const bool described = probe.infoResult == SUCCESS;
    const int32_t height = described ? probe.info.height : 0;
    KernelBooks books;
    WorkBudget budget(options.budget ? workCap(fileSize, height) : 0);
    KernelBitmap bitmap{};
    bitmap.colorOrder = -1;
    bitmap.colorKind = -1;
    FltLoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.callbackContext = 0xC0C0;
    request.callbackUserData = 0xDA7A;
    request.pageNumber = options.page;
    detail::RowSink sink{
        &probe,   described ? packedRowLengthFor(probe.info.width, probe.info.bitsPerPixel) : 0,
        0,        &findings,
        &options, height};
    probe.loadResult = harness::callLoad(
        request,
        [&sink](uint32_t context, KernelBitmap*, uint8_t* strip, int32_t flags, int32_t firstRow,
                int32_t rowCount, uint32_t userData) {
            return sink.take(context, strip, flags, firstRow, rowCount, userData);
        },
        &probe.loadReason);
    budget.check(findings, "fltLoad");
    probe.colorKind = bitmap.colorKind;
    probe.colorOrder = bitmap.colorOrder;
    probe.palette = harness::takePalette(bitmap);
    books.check(findings, "fltLoad");

    const int32_t result = probe.loadResult;
    const bool stopped = options.stopRow >= 0 && result == options.stopValue && result != SUCCESS;
    findings.expect(codeAllowed(Export::Load, result) || stopped,
                    "fltLoad returned " + std::to_string(result));
    findings.expect(stopped ? probe.loadReason == result
                            : reasonAllowed(Export::Load, probe.loadReason) &&
                                  codeFitsReason(Export::Load, result, probe.loadReason),
                    "fltLoad returned " + std::to_string(result) + " for the reason " +
                        std::to_string(probe.loadReason));
    findings.expect(result != ERR_OPEN_FOR_READ && result != ERR_NO_FILE_NAME,
                    "fltLoad could not open an existing file");
    const int32_t delivered = probe.delivered;
    if (!described) {
        findings.expect(result != SUCCESS, "fltLoad succeeded where fltInfo failed with " +
                                               std::to_string(probe.infoResult));
        findings.expect(delivered == 0, "fltLoad delivered rows of a page fltInfo refused");
        findings.expect(bitmap.palette == 0 && probe.colorKind == -1 && probe.colorOrder == -1,
                        "fltLoad changed the bitmap of a page fltInfo refused");
        return probe;
    }
    if (result == SUCCESS)
        findings.expect(delivered == height, "fltLoad succeeded after " +
                                                 std::to_string(delivered) + " of " +
                                                 std::to_string(height) + " rows");
    if (options.stopRow >= 0 && options.stopRow < height) {
        findings.expect(delivered <= options.stopRow + 1,
                        "rows delivered after the callback stopped");
        if (delivered == options.stopRow + 1)
            findings.expect(
                result == options.stopValue,
                "fltLoad returned " + std::to_string(result) + " after the callback stopped");
    }
    if (delivered > 0)
        findings.expect(
            probe.colorKind == probe.info.colorKind && probe.colorOrder == probe.info.colorOrder,
            "the bitmap's colour kind and order differ from fltInfo's");
    // Hold-and-modify rows (24 bits per pixel, but not true colour) have 3 bytes per pixel and
    // nothing else: the bytes that pad a row to whole words must not be left as they were.
    if (probe.info.bitsPerPixel == 24 && probe.info.colorKind != COLOR_KIND_TRUECOLOR)
        for (const Row& row : probe.rows)
            for (size_t at = 3 * size_t(probe.info.width); at < row.size(); ++at)
                if (row[at] != 0) {
                    findings.add(
                        "a hold-and-modify row hands on padding bytes the module never wrote");
                    return probe;
                }
    return probe;
}

}  // namespace fuzzing
