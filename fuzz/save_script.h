// The host side of fltSave, driven by a script: the bitmap's geometry, what each callback does
// and the rows it hands over. The host's buffers are exactly as long as the rules say (one
// packed row; a palette block of 8 bytes plus 2^bits entries), so a module that reads past them
// is caught by the address sanitizer. Records what the callbacks saw.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "kernel/kernel_api.h"
#include "kernel/kernel_faults.h"
#include "tests/support/host_calls.h"

namespace fuzzing {

struct SaveScript {
    int32_t width = 0, height = 0, bitmapBitsPerPixel = 8, bitsPerPixel = 8;
    int32_t format = FORMAT_ILBM;
    int32_t colorOrder = KERNEL_ORDER_NATIVE;
    uint32_t flags = 0, pageFlags = 0, pageNumber = 0;
    int32_t beginResult = SUCCESS;
    int32_t stopRow = -1, stopValue = 0;  // the strip callback returns stopValue for that row
    uint32_t flagsSetInBegin = 0;
    bool nullRowBuffer = false, nullPaletteBlock = false, nullFileName = false;
    std::vector<std::vector<uint8_t>> rows;  // packed at bitsPerPixel, one per row
    std::vector<KernelColor> palette;        // 2^bitsPerPixel entries when that is 8 or less
    // An extended save (fltSaveExtended) when `extended`: the fields and values of `extras` as
    // given, its size and pointers set from the vectors below (each null when empty).
    bool extended = false;
    FltSaveExtras extras{};
    std::vector<uint8_t> colorMap, chunks, wholePage;
};

// A script that copies `page` (a whole FORM) as it is, into `format`.
inline SaveScript wholePageScript(const std::vector<uint8_t>& page, int32_t format) {
    SaveScript script;
    script.format = format;
    script.extended = true;
    script.extras.fields = EXTRA_WHOLE_PAGE;
    script.wholePage = page;
    return script;
}

struct SaveSeen {
    int32_t result = 0;
    int32_t beginCalls = 0, endCalls = 0;
    std::vector<int32_t> stripRows;
    int32_t orderInBegin = -1, orderAfter = -1;
    bool flagsAsPromised = true;  // SAVE_FLAG_24BIT shown to every callback exactly when due
    bool argumentsAsPassed = true;
    bool endAfterClose = true;  // no file of the module open when the end callback ran
    uint32_t flagsAfter = 0;
};

inline int32_t hostRowLength(const SaveScript& script) {
    const int32_t bits =
        script.bitsPerPixel >= 1 && script.bitsPerPixel <= 32 ? script.bitsPerPixel : 32;
    return packedRowLengthFor(script.width, bits);
}

// A page of width x height pixels at `bits` per pixel, saved as it is given: its palette (for 8
// bits or less) and then its rows are the bytes of one generator started from `state`.
inline SaveScript randomPage(int32_t width, int32_t height, int32_t bits, uint32_t state) {
    SaveScript script;
    script.width = width;
    script.height = height;
    script.bitsPerPixel = script.bitmapBitsPerPixel = bits;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    };
    const size_t entries = bits <= 8 ? size_t(1) << bits : 0;
    for (size_t i = 0; i < entries; ++i) script.palette.push_back({next(), next(), next(), 0});
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(size_t(hostRowLength(script)));
        for (uint8_t& b : row) b = next();
        script.rows.push_back(row);
    }
    return script;
}

namespace detail {

struct SaveHost {
    const SaveScript* script;
    SaveSeen* seen;
    std::vector<uint8_t> rowBuffer, paletteBlock;
    int64_t filesBefore;
};

inline bool flagsRight(const SaveHost& host, uint32_t flags) {
    const bool due = host.script->bitsPerPixel == 24;
    return ((flags & SAVE_FLAG_24BIT) != 0) == due;
}

inline int32_t onBegin(SaveHost& host, KernelBitmap* bitmap, uint32_t* context,
                       int32_t bitsPerPixel, uint32_t* flags, uint8_t** rowBuffer,
                       int32_t rowsPerStrip, uint32_t arg1, uint32_t arg2, uint8_t** paletteBlock) {
    ++host.seen->beginCalls;
    host.seen->orderInBegin = bitmap->colorOrder;
    if (!flagsRight(host, *flags)) host.seen->flagsAsPromised = false;
    if (bitsPerPixel != host.script->bitsPerPixel || rowsPerStrip != 1 || arg1 != 0xA1 ||
        arg2 != 0xA2)
        host.seen->argumentsAsPassed = false;
    *flags |= host.script->flagsSetInBegin;
    *context = 0xC0DE;
    *rowBuffer = host.script->nullRowBuffer ? nullptr : host.rowBuffer.data();
    *paletteBlock = host.script->nullPaletteBlock ? nullptr : host.paletteBlock.data();
    return host.script->beginResult;
}

inline int32_t onStrip(SaveHost& host, uint32_t context, uint8_t* rowBuffer, int32_t firstRow,
                       int32_t rowsPerStrip, uint32_t flags, uint32_t arg1, uint32_t arg2,
                       uint8_t* paletteBlock) {
    host.seen->stripRows.push_back(firstRow);
    if (!flagsRight(host, flags)) host.seen->flagsAsPromised = false;
    const uint8_t* rowsHandedOut = host.script->nullRowBuffer ? nullptr : host.rowBuffer.data();
    const uint8_t* paletteHandedOut =
        host.script->nullPaletteBlock ? nullptr : host.paletteBlock.data();
    if (context != 0xC0DE || rowBuffer != rowsHandedOut || rowsPerStrip != 1 || arg1 != 0xA1 ||
        arg2 != 0xA2 || paletteBlock != paletteHandedOut)
        host.seen->argumentsAsPassed = false;
    if (firstRow == host.script->stopRow) return host.script->stopValue;
    if (firstRow >= 0 && size_t(firstRow) < host.script->rows.size() && !host.rowBuffer.empty()) {
        const std::vector<uint8_t>& row = host.script->rows[size_t(firstRow)];
        if (!row.empty())
            std::memcpy(host.rowBuffer.data(), row.data(),
                        std::min(row.size(), host.rowBuffer.size()));
    }
    return SUCCESS;
}

inline int32_t onEnd(SaveHost& host, uint32_t* context, uint32_t* flags) {
    ++host.seen->endCalls;
    if (!flagsRight(host, *flags)) host.seen->flagsAsPromised = false;
    if (*context != 0xC0DE) host.seen->argumentsAsPassed = false;
    // The module closes its file before the end callback runs.
    if (kernelCountersGet().liveFiles != host.filesBefore) host.seen->endAfterClose = false;
    return SUCCESS;
}

}  // namespace detail

inline SaveSeen runSave(const std::string& path, const SaveScript& script) {
    SaveSeen seen;
    detail::SaveHost host{&script, &seen, {}, {}, 0};
    // A row of 0 bytes (a page 0 pixels wide) still gets a buffer, as a host's would.
    host.rowBuffer.assign(std::max<size_t>(size_t(hostRowLength(script)), 1), 0);
    const int32_t bits = script.bitsPerPixel;
    const size_t entries = bits >= 1 && bits <= 8 ? size_t(1) << bits : 0;
    host.paletteBlock.assign(size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * entries, 0);
    for (size_t i = 0; i < entries && i < script.palette.size(); ++i)
        std::memcpy(&host.paletteBlock[size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * i],
                    &script.palette[i], 4);

    KernelBitmap bitmap{};
    bitmap.width = script.width;
    bitmap.height = script.height;
    bitmap.bitsPerPixel = script.bitmapBitsPerPixel;
    bitmap.colorOrder = script.colorOrder;

    FltSaveRequest request{};
    request.fileName = script.nullFileName ? nullptr : path.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = script.bitsPerPixel;
    request.format = script.format;
    request.flags = script.flags;
    request.callbackArg1 = 0xA1;
    request.callbackArg2 = 0xA2;
    request.pageFlags = script.pageFlags;
    request.pageNumber = script.pageNumber;

    harness::SaveFunctions functions;
    functions.begin = [&host](KernelBitmap* target, uint32_t* context, int32_t bitsPerPixel,
                              uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip,
                              uint32_t arg1, uint32_t arg2, uint8_t** paletteBlock) {
        return detail::onBegin(host, target, context, bitsPerPixel, flags, rowBuffer, rowsPerStrip,
                               arg1, arg2, paletteBlock);
    };
    functions.strip = [&host](KernelBitmap*, uint32_t context, uint8_t* rowBuffer, int32_t firstRow,
                              int32_t rowsPerStrip, uint32_t flags, uint32_t arg1, uint32_t arg2,
                              uint8_t* paletteBlock) {
        return detail::onStrip(host, context, rowBuffer, firstRow, rowsPerStrip, flags, arg1, arg2,
                               paletteBlock);
    };
    functions.end = [&host](KernelBitmap*, uint32_t* context, uint32_t* flags, uint8_t**,
                            uint8_t**) { return detail::onEnd(host, context, flags); };
    FltSaveExtras extras = script.extras;
    const auto pointer = [](const std::vector<uint8_t>& bytes) {
        return bytes.empty() ? nullptr : bytes.data();
    };
    extras.recordSize = sizeof extras;
    extras.colorMap = pointer(script.colorMap);
    extras.chunks = pointer(script.chunks);
    extras.chunksLength = int32_t(script.chunks.size());
    extras.page = pointer(script.wholePage);
    extras.pageLength = int32_t(script.wholePage.size());
    host.filesBefore = kernelCountersGet().liveFiles;
    seen.result = harness::callSave(request, functions, script.extended ? &extras : nullptr);
    seen.orderAfter = bitmap.colorOrder;
    seen.flagsAfter = request.flags;
    return seen;
}

}  // namespace fuzzing
