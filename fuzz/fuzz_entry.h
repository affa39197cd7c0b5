// The bodies of the four fuzz targets, one per entry point of the module. The libFuzzer
// targets, the plain replay runner and the regression test all run inputs through these, so a
// saved input means the same thing everywhere. Each returns what the input broke (empty when
// every invariant held).
//
// Input layouts:
//   info, load   file bytes, then option bytes at the end: the page to read (info and load),
//                and whether and where the row callback stops (load).
//   save         eight bytes of geometry and host behaviour, then palette and row bytes.
//   page edit    file bytes of a multi-page file, then four option bytes: the edit (append,
//                insert, replace, delete), the page number, and the new page's geometry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/flt_exports.h"
#include "fuzz/file_checks.h"
#include "fuzz/findings.h"
#include "fuzz/kernel_books.h"
#include "fuzz/page_probe.h"
#include "fuzz/result_tables.h"
#include "fuzz/save_script.h"
#include "tests/support/scratch_file.h"

namespace fuzzing {

namespace detail {

// Page numbers worth trying: small ones, and the values at the edges of the 32-bit range.
inline uint32_t pageFromSelector(uint8_t selector) {
    static const uint32_t edges[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
    const uint32_t s = selector & 0x0F;
    return s < 12 ? s : edges[s - 12];
}

// Splits `count` option bytes off the end of an input; missing ones read as 0.
struct Trailer {
    Bytes file;
    uint8_t option[4] = {};
    Trailer(const uint8_t* data, size_t size, size_t count) {
        const size_t taken = size < count ? size : count;
        file.assign(data, data + (size - taken));
        for (size_t i = 0; i < taken; ++i) option[i] = data[size - taken + i];
    }
};

// Bytes taken from the front of an input; 0 once it runs out.
class ByteStream {
public:
    ByteStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline int32_t bitsFromSelector(uint8_t selector) {
    static const int32_t bits[] = {1, 2, 3, 4, 5, 6, 7, 8, 24, 24, 8, 4, 0, 9, 16, 25};
    return bits[selector & 0x0F];
}

inline bool validBits(int32_t bits) { return (bits >= 1 && bits <= 8) || bits == 24; }

// Rows and palette for a script, from a byte stream.
inline void fillPixels(SaveScript& script, ByteStream& bytes) {
    const size_t entries = validBits(script.bitsPerPixel) && script.bitsPerPixel <= 8
                               ? size_t(1) << script.bitsPerPixel
                               : 0;
    script.palette.resize(entries);
    for (KernelColor& c : script.palette) c = {bytes.next(), bytes.next(), bytes.next(), 0};
    const size_t length = size_t(hostRowLength(script));
    const int32_t rows = script.height >= 0 && script.height <= 4096 ? script.height : 0;
    script.rows.assign(size_t(rows), Row(length, 0));
    for (Row& row : script.rows)
        for (uint8_t& b : row) b = bytes.next();
}

constexpr int32_t HOST_STOP = 0x7357;  // a host's own value, distinct from every result code

}  // namespace detail

// fltInfo on any bytes; the last byte picks the page.
inline Findings fuzzInfo(const uint8_t* data, size_t size) {
    Findings findings;
    const detail::Trailer input(data, size, 1);
    ScratchFile file("info.iff", ScratchFile::IN_MEMORY);
    if (!file.write(input.file)) return findings;
    ProbeOptions options;
    options.page = detail::pageFromSelector(input.option[0]);
    FltFileInfo info;
    (void)describePage(file.path(), options, &info, findings);
    return findings;
}

// fltInfo and fltLoad on any bytes; the two last bytes pick the page and a row at which the
// row callback stops (bit 7 set), returning 0 (bit 6) or a host value.
inline Findings fuzzLoad(const uint8_t* data, size_t size) {
    Findings findings;
    const detail::Trailer input(data, size, 2);
    ScratchFile file("load.iff", ScratchFile::IN_MEMORY);
    if (!file.write(input.file)) return findings;
    ProbeOptions options;
    options.page = detail::pageFromSelector(input.option[0]);
    if (input.option[1] & 0x80) {
        options.stopRow = input.option[1] & 0x3F;
        options.stopValue = (input.option[1] & 0x40) ? 0 : detail::HOST_STOP;
    }
    (void)probePage(file.path(), options, findings);
    return findings;
}

// The save script an input describes (see the layout at the top).
inline SaveScript saveScriptFrom(const uint8_t* data, size_t size) {
    detail::ByteStream bytes(data, size);
    SaveScript script;
    const uint8_t kind = bytes.next(), bits = bytes.next();
    const uint8_t widthHigh = bytes.next(), widthLow = bytes.next();
    const uint8_t height = bytes.next(), behaviour = bytes.next(), stopAt = bytes.next(),
                  flags = bytes.next();

    static const int32_t formats[] = {
        FORMAT_ILBM,     FORMAT_ILBM,     FORMAT_ILBM, FORMAT_ILBM_CAT,
        FORMAT_ILBM_CAT, FORMAT_ILBM_CAT, 113,         0};
    script.format = formats[kind & 7];
    script.colorOrder = (kind & 8) ? KERNEL_ORDER_SWAPPED : KERNEL_ORDER_NATIVE;
    script.nullFileName = (kind & 0xF0) == 0xF0;

    script.bitsPerPixel = detail::bitsFromSelector(bits);
    static const int32_t oddBitmapBits[] = {24, 0, 16, 32};
    script.bitmapBitsPerPixel =
        (bits >> 4) < 12 ? (detail::validBits(script.bitsPerPixel) ? script.bitsPerPixel : 8)
                         : oddBitmapBits[(bits >> 4) - 12];

    const uint32_t width = (uint32_t(widthHigh) << 8) | widthLow;
    const bool wide = width >= 0xFF00;
    if (width == 0xFFFF) script.width = 65536;
    else if (wide) script.width = int32_t(63990 + (width & 0xFF) * 6);
    else script.width = int32_t(width % 400);
    script.height = height == 0xFF ? 65536 : wide ? height % 3 : height % 24;

    if ((behaviour & 3) == 3) script.beginResult = (behaviour & 4) ? 0 : detail::HOST_STOP;
    if (behaviour & 8) {
        script.stopRow =
            script.height > 0 && script.height < 65536 ? stopAt % (script.height + 1) : 0;
        script.stopValue = (behaviour & 4) ? 0 : detail::HOST_STOP;
    }
    script.nullRowBuffer = (behaviour & 0x30) == 0x30;
    script.nullPaletteBlock = (behaviour & 0xC0) == 0xC0;
    script.flagsSetInBegin = (flags & 1) ? uint32_t(SAVE_FLAG_NO_PLACEMENT) : 0u;
    script.flags = (flags & 2) ? 0x20000u : 0;  // a bit of the host's own
    detail::fillPixels(script, bytes);
    return script;
}

namespace detail {

// What a save that ended before the file was opened must look like.
inline void checkNoFile(const ScratchFile& file, Findings& findings, const std::string& why) {
    findings.expect(!file.exists(), "a file was created although " + why);
}

}  // namespace detail

// fltSave of a new file from an input's script; a saved page must read back as it was sent.
inline Findings fuzzSave(const uint8_t* data, size_t size) {
    Findings findings;
    const SaveScript script = saveScriptFrom(data, size);
    ScratchFile file("save.iff", ScratchFile::IN_MEMORY);
    KernelBooks books;
    const SaveSeen seen = runSave(file.path(), script);
    books.check(findings, "fltSave");
    const int32_t r = seen.result;
    const bool hostValue = r == script.beginResult || r == script.stopValue;
    findings.expect(codeAllowed(Export::Save, r) || hostValue,
                    "fltSave returned " + std::to_string(r));
    findings.expect(
        hostValue ? seen.reason == r
                  : reasonAllowed(Export::Save, seen.reason) &&
                        codeFitsReason(Export::Save, r, seen.reason),
        "fltSave returned " + std::to_string(r) + " for the reason " + std::to_string(seen.reason));

    // Refusals before any callback.
    // Only what the reader reads back is written.
    const bool tooLarge = uint32_t(script.width) > 64000 || uint32_t(script.height) > 64000;
    const bool badRequestBits = !detail::validBits(script.bitsPerPixel);
    std::string refusal;
    if (!detail::validBits(script.bitmapBitsPerPixel)) {
        findings.expect(r == ERR_BAD_BITS_PER_PIXEL,
                        "bitmap bits: fltSave returned " + std::to_string(r));
        refusal = "the bitmap's bits per pixel are refused";
    } else if (tooLarge || script.nullFileName || badRequestBits) {
        const bool expected = (tooLarge && r == ERR_TOO_LARGE) ||
                              (script.nullFileName && r == ERR_NO_FILE_NAME) ||
                              (badRequestBits && r == ERR_BAD_BITS_PER_PIXEL);
        findings.expect(expected, "refused request: fltSave returned " + std::to_string(r));
        refusal = "the request is refused";
    }
    if (!refusal.empty()) {
        findings.expect(seen.beginCalls == 0 && seen.endCalls == 0,
                        "callbacks ran although " + refusal);
        detail::checkNoFile(file, findings, refusal);
        return findings;
    }

    findings.expect(seen.beginCalls == 1 && seen.endCalls == 1,
                    std::to_string(seen.beginCalls) + " begin and " +
                        std::to_string(seen.endCalls) + " end callbacks");
    findings.expect(seen.orderInBegin == KERNEL_ORDER_NATIVE,
                    "the begin callback saw colour order " + std::to_string(seen.orderInBegin));
    findings.expect(seen.orderAfter == script.colorOrder,
                    "the bitmap's colour order was not restored");
    findings.expect(seen.flagsAsPromised, "SAVE_FLAG_24BIT not shown to the callbacks as due");
    findings.expect(seen.argumentsAsPassed, "a callback got arguments other than the host's");
    findings.expect(seen.endAfterClose, "the end callback ran with the module's file open");
    findings.expect(((seen.flagsAfter & SAVE_FLAG_24BIT) != 0) == (script.bitsPerPixel == 24) &&
                        (seen.flagsAfter & 0x20000u) == (script.flags & 0x20000u),
                    "the request's flags after the save");

    const bool missingBuffer =
        script.nullRowBuffer || (script.nullPaletteBlock && script.bitsPerPixel <= 8);
    if (script.beginResult != SUCCESS || missingBuffer ||
        (script.format != FORMAT_ILBM && script.format != FORMAT_ILBM_CAT)) {
        const int32_t expected = script.beginResult != SUCCESS ? script.beginResult
                                 : missingBuffer               ? ERR_BAD_FORMAT
                                                               : ERR_UNSUPPORTED;
        findings.expect(r == expected, "fltSave returned " + std::to_string(r) + " where " +
                                           std::to_string(expected) + " was due");
        findings.expect(seen.stripRows.empty(), "rows requested from a save that could not start");
        detail::checkNoFile(file, findings, "the save could not start");
        return findings;
    }

    const int32_t lastRow =
        script.stopRow >= 0 && script.stopRow < script.height ? script.stopRow : script.height - 1;
    bool rowsInOrder = seen.stripRows.size() <= size_t(lastRow + 1);
    for (size_t i = 0; i < seen.stripRows.size(); ++i)
        rowsInOrder &= seen.stripRows[i] == int32_t(i);
    findings.expect(rowsInOrder, "rows requested out of order or after a stop");

    if (r != SUCCESS) {
        if (lastRow < script.height - 1 && seen.stripRows.size() == size_t(lastRow + 1))
            findings.expect(r == script.stopValue, "fltSave returned " + std::to_string(r) +
                                                       " after the strip callback stopped");
        if (file.exists()) {
            // A save that failed must not leave a file that reads as a complete page.
            FltFileInfo info;
            Findings ignored;
            findings.expect(describePage(file.path(), ProbeOptions{}, &info, ignored) != SUCCESS,
                            "a failed save left a readable page");
        }
        return findings;
    }

    findings.expect(seen.stripRows.size() == size_t(script.height),
                    "a save succeeded without every row");
    const Bytes written = file.read();
    const bool multi = script.format == FORMAT_ILBM_CAT;
    findings.expect(outerSizeMatches(written, multi ? "CAT " : "FORM"),
                    "the saved file's outer size is not its length minus 8");
    ProbeOptions options;
    const PageProbe page = probePage(file.path(), options, findings);
    if (uint32_t(script.width) > MAX_IMAGE_DIMENSION) {
        findings.expect(
            page.infoReason == ERR_TOO_LARGE,
            "a page wider than 64000 read back with " + std::to_string(page.infoResult));
        return findings;
    }
    if (page.infoResult != SUCCESS || page.loadResult != SUCCESS) {
        findings.add("the saved page does not read back: " + std::to_string(page.infoResult) +
                     ", " + std::to_string(page.loadResult));
        return findings;
    }
    findings.expect(page.info.format == script.format && page.info.pageCount == 1,
                    "the saved file reads back as another format or page count");
    compareWithScript(page, script, findings, "saved page");
    return findings;
}

namespace detail {

// The new page of an edit, from two option bytes.
inline SaveScript newPageFrom(uint8_t widthByte, uint8_t shapeByte) {
    static const int32_t bits[] = {1, 2, 4, 8, 24, 3, 5, 7};
    SaveScript script;
    script.format = FORMAT_ILBM_CAT;
    script.width = widthByte % 48;
    script.height = shapeByte & 7;
    script.bitsPerPixel = script.bitmapBitsPerPixel = bits[(shapeByte >> 4) & 7];
    Bytes noise(4096);
    uint32_t state = 0x9E3779B9u ^ (uint32_t(widthByte) << 8) ^ shapeByte;
    for (uint8_t& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    ByteStream stream(noise.data(), noise.size());
    fillPixels(script, stream);
    return script;
}

enum class Edit { Delete, Insert, Replace, Append };

// The page order an edit of a readable file of `count` pages must give: indices of old pages,
// -1 for the new page. False when the edit must fail (with *code).
inline bool expectedOrder(Edit edit, uint32_t pageNumber, bool placed, int32_t count,
                          std::vector<int32_t>* order, int32_t* code) {
    order->clear();
    for (int32_t i = 0; i < count; ++i) order->push_back(i);
    if (edit == Edit::Delete) {
        const int32_t k = int32_t(pageNumber);
        if (k < 1 || k > count) {
            *code = ERR_PAGE_OUT_OF_RANGE;
            return false;
        }
        if (count == 1) {
            *code = ERR_LAST_PAGE;
            return false;
        }
        order->erase(order->begin() + (k - 1));
        return true;
    }
    const uint32_t n = uint32_t(count) + 1;  // pages after the append
    if (!placed || edit == Edit::Append || n == 1) {
        order->push_back(-1);
        return true;
    }
    if (edit == Edit::Replace) {
        uint32_t target = pageNumber < n ? pageNumber : n - 1;
        if (target == 0) target = 1;
        (*order)[target - 1] = -1;
        return true;
    }
    const uint32_t at = pageNumber == 0 ? 1 : pageNumber;
    order->insert(at <= n - 1 ? order->begin() + (at - 1) : order->end(), -1);
    return true;
}

}  // namespace detail

// An edit of a fuzzer-chosen multi-page file: append, insert, replace or delete.
inline Findings fuzzPageEdit(const uint8_t* data, size_t size) {
    using detail::Edit;
    Findings findings;
    const detail::Trailer input(data, size, 4);
    const uint8_t how = input.option[0];
    Edit edit = Edit(how & 3);
    const uint32_t pageNumber = detail::pageFromSelector(input.option[1]);
    ScratchFile file("edit.iff", ScratchFile::IN_MEMORY);
    if (!file.write(input.file)) return findings;

    Findings quiet;  // what the module does with the file before the edit is not this target's
    const FileView before = viewFile(file.path(), quiet);
    // Only where the items tile the file must the module's editor and its reader agree exactly.
    const bool readable =
        before.readable && before.format == FORMAT_ILBM_CAT && itemsTileFile(input.file);

    const int64_t cap = 4 * (int64_t(input.file.size()) + 4096) + 256;
    KernelBooks books;
    int32_t result, reason = 0;
    bool placed = false;
    SaveScript page = detail::newPageFrom(input.option[2], input.option[3]);
    {
        WorkBudget budget(cap);
        if (edit == Edit::Delete) {
            FltDeleteRequest request{file.name(), int32_t(pageNumber)};
            result = harness::callWithReason(FLT_OPERATION_DELETE_PAGE, &request, &reason);
            findings.expect(codeAllowed(Export::DeletePage, result),
                            "fltDeletePage returned " + std::to_string(result));
            findings.expect(reasonAllowed(Export::DeletePage, reason) &&
                                codeFitsReason(Export::DeletePage, result, reason),
                            "fltDeletePage returned " + std::to_string(result) +
                                " for the reason " + std::to_string(reason));
        } else {
            page.pageNumber = pageNumber;
            if (edit == Edit::Insert) page.pageFlags = PAGE_INSERT;
            if (edit == Edit::Replace) page.pageFlags = PAGE_REPLACE;
            if (how & 4) page.pageFlags = PAGE_INSERT | PAGE_REPLACE;
            if (how & 8) page.flags = SAVE_FLAG_NO_PLACEMENT;
            if (how & 16) page.flagsSetInBegin = SAVE_FLAG_NO_PLACEMENT;
            placed = page.pageFlags != 0 && !(how & (8 | 16));
            if (page.pageFlags & PAGE_REPLACE) edit = Edit::Replace;  // both flags: a replace
            const SaveSeen seen = runSave(file.path(), page);
            result = seen.result;
            reason = seen.reason;
            findings.expect(codeAllowed(Export::Save, result),
                            "fltSave returned " + std::to_string(result));
            findings.expect(
                reasonAllowed(Export::Save, reason) && codeFitsReason(Export::Save, result, reason),
                "fltSave returned " + std::to_string(result) + " for the reason " +
                    std::to_string(reason));
            findings.expect(seen.endCalls == 1,
                            "the end callback ran " + std::to_string(seen.endCalls) + " times");
        }
        budget.check(findings, "the edit");
    }
    books.check(findings, "the edit");

    const Bytes after = file.read();
    if (result != SUCCESS) {
        findings.expect(after == input.file,
                        "a failed edit (" + std::to_string(result) + ") changed the file");
        if (readable && edit == Edit::Delete) {
            std::vector<int32_t> order;
            int32_t code = 0;
            if (!detail::expectedOrder(edit, pageNumber, placed, int32_t(before.pages.size()),
                                       &order, &code)) {
                // A multi-page file that does not end exactly with its outer group is refused
                // before its pages are counted.
                if (!catSpansBytes(input.file)) code = ERR_OUTER_GROUP_LENGTH;
                findings.expect(reason == code, "fltDeletePage's reason was " +
                                                    std::to_string(reason) + " where " +
                                                    std::to_string(code) + " was due");
            }
        }
        return findings;
    }
    findings.expect(outerSizeMatches(after, "CAT "),
                    "after the edit the outer size is not the length minus 8");
    if (!readable) return findings;

    std::vector<int32_t> order;
    int32_t code = 0;
    if (!detail::expectedOrder(edit, pageNumber, placed, int32_t(before.pages.size()), &order,
                               &code)) {
        findings.add("the edit succeeded where " + std::to_string(code) + " was due");
        return findings;
    }
    // Old pages move as they are, byte for byte (a page's rows may be decoded from bytes past
    // its own end, so its pixels can change with its neighbours); the new page reads back as
    // it was sent.
    if (!itemsTileFile(after)) {
        findings.add("after the edit the items no longer fill the file exactly");
        return findings;
    }
    const std::vector<Bytes> oldPages = pageItems(input.file), newPages = pageItems(after);
    if (newPages.size() != order.size()) {
        findings.add("after the edit the file holds " + std::to_string(newPages.size()) +
                     " pages, " + std::to_string(order.size()) + " expected");
        return findings;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string what = "page " + std::to_string(i + 1) + " after the edit";
        if (order[i] >= 0) {
            findings.expect(newPages[i] == oldPages[size_t(order[i])],
                            what + " is not old page " + std::to_string(order[i] + 1));
            continue;
        }
        ProbeOptions options;
        options.page = uint32_t(i + 1);
        compareWithScript(probePage(file.path(), options, findings), page, findings, what);
    }
    return findings;
}

}  // namespace fuzzing
