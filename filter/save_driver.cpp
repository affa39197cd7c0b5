// fltSave: encodes the host's bitmap as a page of a new single-page file, or appends it to a
// multi-page file (created when missing) and has it moved into place. fltSaveExtended does the
// same with what the page carries beside its pixels (display mode, planes, colour map, aspect,
// extra chunks), or writes a whole page the host hands over as it is, in the same places and
// with the same safety; fltSave is fltSaveExtended without extras.
//
// A single-page file replaces whatever file had the name, but not before the page is complete:
// it is written after the old file's end and moved to the front last (see saveToFile), so a
// save that fails while encoding, or for want of room, leaves the old file as it was.
//
// A save into a multi-page file either succeeds with the pages in the order asked for, or fails
// and leaves the file byte for byte as it was: the steps are ordered so that each can be undone
// (see saveToFile), and the undo removes only what the save itself added. A multi-page file that
// the save began and could not finish is left empty, as it was found (the host interface has no
// way to remove a file); a later save into it starts it afresh.
#include "codec/codec_state.h"
#include "abi/row_geometry.h"
#include "container/byte_mover.h"
#include "container/cat_header.h"
#include "container/page_index.h"
#include "container/page_placement.h"
#include "abi/flt_exports.h"
#include "codec/checked_io.h"
#include "codec/group_header_io.h"
#include "abi/kernel_imports.h"
#include "iff/byte_order.h"
#include "ilbm/ilbm_layout.h"

namespace {

// The bitmap header holds width and height in 16 bits.
constexpr uint32_t MAX_SAVE_DIMENSION = 0xFFFF;
constexpr int32_t MAX_COLOR_MAP_BITS = 8;
constexpr int32_t TRUECOLOR_BITS = 24;

// An existing multi-page file, opened for update.
constexpr int32_t OPEN_UPDATE = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE;
// A single-page file, and a multi-page file that could not be opened for update: created when
// missing, and never emptied by the open, so the old file is not lost to a save that fails.
constexpr int32_t OPEN_CREATE = KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE;

bool writableBits(int32_t bits) {
    return (bits >= 1 && bits <= MAX_COLOR_MAP_BITS) || bits == TRUECOLOR_BITS;
}

// The three values SaveBeginCallback hands back through their addresses.
struct HostBuffers {
    uint32_t context = 0;
    uint8_t* rowBuffer = nullptr;
    uint8_t* paletteBlock = nullptr;
};

// The open file a page goes into, and what is needed to take the page out again.
struct SaveTarget {
    int32_t file = -1;
    int32_t pageStart = -1;    // the file's length before the page
    bool existingCat = false;  // an existing multi-page file, kept as it was on failure
    bool createdCat = false;   // a multi-page file this save began, emptied again on failure
    uint32_t catSize = 0;      // an existing multi-page file's outer size, as found
};

// A close that fails may have lost what was written last (a delayed write error), so it fails
// a save that had succeeded.
[[nodiscard]] Result closeWith(SaveTarget* target, Result result) {
    const bool closed = closeFile(target->file);
    target->file = -1;
    return result == SUCCESS && !closed ? ERR_WRITE : result;
}

[[nodiscard]] Result createCat(SaveTarget* target) {
    int32_t length = 0;
    FLT_TRY(seekFile(target->file, 0, KERNEL_SEEK_END, &length));
    // A file that holds something although it could not be opened for update: leave it alone.
    if (length != 0) return ERR_OPEN_FOR_WRITE;
    target->createdCat = true;
    return writeCatHeader(target->file);
}

[[nodiscard]] Result openExistingCat(SaveTarget* target) {
    int32_t length = 0;
    FLT_TRY(fileLength(target->file, &length));
    // An empty file (one a failed save left, say) becomes a new multi-page file.
    if (length == 0) return createCat(target);
    // A header cut short is no multi-page file: its size field would overlap the new page.
    if (length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;
    GroupHeader outer;
    FLT_TRY(readGroupHeaderAt(target->file, 0, &outer));
    if (outer.identifier != ID_CAT) return ERR_BAD_FORMAT;
    if (!catSpansFile(outer, length)) return ERR_OUTER_GROUP_LENGTH;
    target->catSize = outer.size;
    // The page placement finds the new page as the last one: items that do not lead exactly
    // to the end of the file would have it take part of an old page for the new one.
    int32_t start = 0, end = 0;
    const int32_t pages = findPage(target->file, -1, &start, &end);
    if (pages < 0) return pages;
    target->existingCat = true;
    return SUCCESS;
}

// Opens or creates the file by format and finds where the page begins: at the end.
[[nodiscard]] Result openTarget(const FltSaveRequest* request, SaveTarget* target) {
    Result result = SUCCESS;
    switch (request->format) {
        case FORMAT_ILBM:
            target->file = openFile(request->fileName, OPEN_CREATE, KERNEL_PERMIT_WRITE);
            if (target->file < 0) return ERR_OPEN_FOR_WRITE;
            break;
        case FORMAT_ILBM_CAT:
            target->file = openFile(request->fileName, OPEN_UPDATE, KERNEL_PERMIT_WRITE);
            if (target->file >= 0) {
                result = openExistingCat(target);
            } else {
                target->file = openFile(request->fileName, OPEN_CREATE, KERNEL_PERMIT_WRITE);
                if (target->file < 0) return ERR_OPEN_FOR_WRITE;
                result = createCat(target);
            }
            break;
        default:
            return ERR_UNSUPPORTED;
    }
    if (result == SUCCESS) result = seekFile(target->file, 0, KERNEL_SEEK_END, &target->pageStart);
    if (result == SUCCESS) return SUCCESS;
    // A header this save began, maybe in part, goes again.
    if (target->createdCat) (void)cutFileAt(target->file, 0);
    return closeWith(target, result);
}

// Takes what the save added out of the file again, once nothing else of it has changed but
// the outer size of a multi-page file (sizeWritten: that may have been rewritten, counting
// the page). The save has failed already, so a failure here only decides what is left.
void undoAppend(const SaveTarget& target, bool sizeWritten) {
    // A file this save began goes back to empty, header and all.
    if (target.createdCat) {
        (void)cutFileAt(target.file, 0);
        return;
    }
    // The page goes first: while it is still there, a size that counts it is right.
    if (cutFileAt(target.file, target.pageStart) != SUCCESS) return;
    if (target.existingCat && sizeWritten) (void)writeSizeFieldAt(target.file, 0, target.catSize);
}

// What a save puts into the file: the host's rows encoded (with extras or without), or a
// whole page as the host handed it over.
struct PageSource {
    CodecState* state = nullptr;
    const HostBuffers* host = nullptr;
    uint8_t* planarRow = nullptr;
    const FltSaveExtras* extras = nullptr;  // an extended save's checked copy, or null
};

// Everything of the page before its rows: header and colour map, or with extras the chunks
// they ask for.
[[nodiscard]] Result writeChunksBeforeBody(int32_t file, const PageSource& source) {
    CodecState* state = source.state;
    if (source.extras != nullptr) {
        ExtrasParams params{state, source.extras,
                            reinterpret_cast<uintptr_t>(source.host->paletteBlock)};
        return ilbmSaveProc(CMD_WRITE_EXTENDED_HEADER, file, &params);
    }
    const Result header = ilbmSaveProc(CMD_WRITE_HEADER, file, state);
    if (header != SUCCESS)
        return header == ERR_WRITE || header == ERR_SEEK ? header : ERR_NO_MEMORY;
    PaletteParams palette{state, reinterpret_cast<uintptr_t>(source.host->paletteBlock)};
    return ilbmSaveProc(CMD_WRITE_PALETTE, file, &palette);
}

// Header, colour map, the rows one strip at a time, and the closing of the image data.
[[nodiscard]] Result writePage(int32_t file, const FltSaveRequest* request,
                               const PageSource& source) {
    FLT_TRY(writeChunksBeforeBody(file, source));
    CodecState* state = source.state;
    const HostBuffers& host = *source.host;
    BufferPair buffers{host.rowBuffer, source.planarRow};
    PlaneRowParams rows{{state, &buffers, 0}, state->bitsPerPixel};
    if (source.extras != nullptr) rows.planes = planesWritten(*state, *source.extras);
    const bool allPlanes = rows.planes == state->bitsPerPixel;
    FLT_TRY(ilbmSaveProc(CMD_BEGIN_WRITE_ROWS, file, &rows.rows));
    const int32_t step = state->rowsPerStrip;
    for (int32_t first = 0; first < state->height; first += step) {
        rows.rows.rowNumber = first + step;
        const int32_t answer = request->stripCallback(
            request->bitmap, host.context, host.rowBuffer, first, step, request->flags,
            request->callbackArg1, request->callbackArg2, host.paletteBlock);
        if (answer != SUCCESS) return answer;
        FLT_TRY(allPlanes ? ilbmSaveProc(CMD_WRITE_ROW, file, &rows.rows)
                          : ilbmSaveProc(CMD_WRITE_PLANES_ROW, file, &rows));
    }
    return ilbmSaveProc(CMD_END_WRITE_ROWS, file, &rows.rows);
}

// A whole page at the end of the file, as the host handed it over, with the pad byte an odd
// size needs when the host's bytes end without it (checked by CMD_CHECK_SAVE_EXTRAS).
[[nodiscard]] Result writeWholePage(int32_t file, const FltSaveExtras& extras) {
    FLT_TRY(writeExactly(file, extras.page, extras.pageLength));
    const uint32_t size = readBE32(extras.page + HEADER_SIZE_OFFSET);
    const bool padDue = (size & 1u) != 0 && int64_t(extras.pageLength) == int64_t(size) + 8;
    return padDue ? writeExactly(file, "", 1) : SUCCESS;
}

// Moves a single page written after an old file's end to the front, over the old file, which
// goes. The move writes only within the file's length, so a full disk cannot stop it; a failed
// read or write there is the one failure that leaves the file damaged (*restored false), as
// nothing of the old file's overwritten front is kept.
[[nodiscard]] Result replaceOldFile(const SaveTarget& target, bool* restored) {
    if (target.pageStart == 0) return SUCCESS;
    return moveFileBytes(target.file, target.pageStart, 0, restored);
}

// Everything that touches the file, from the open to the close.
//
// A single page is written at the end of whatever file has the name, and the old file is
// dropped only when the page is complete (replaceOldFile); a failure before that cuts the page
// off again.
//
// A multi-page file passes through states that each can be undone, in this order: the page is
// appended after the old items (the outer size as it was: undone by cutting the file back); the
// outer size is set to count it (undone by writing the old size back), so the file is well
// formed again before anything moves; then the placement, which undoes its own steps when one
// fails (placeSavedPage). Only when that undo fails too is the file left alone, since cutting
// it back would then cut off pages that the placement had moved.
//
// `wholePage` (when given) is written in place of the encoded page of `source`.
[[nodiscard]] Result saveToFile(const FltSaveRequest* request, const PageSource& source,
                                const FltSaveExtras* wholePage = nullptr) {
    SaveTarget target;
    FLT_TRY(openTarget(request, &target));
    const bool multiPage = request->format == FORMAT_ILBM_CAT;
    Result result = wholePage != nullptr ? writeWholePage(target.file, *wholePage)
                                         : writePage(target.file, request, source);
    bool sizeWritten = false;
    if (result == SUCCESS && multiPage) {
        sizeWritten = true;
        result = fixCatSize(target.file);
    }
    bool restored = true;
    if (result == SUCCESS && !multiPage) result = replaceOldFile(target, &restored);
    if (result == SUCCESS) result = placeSavedPage(target.file, request, result, &restored);
    if (result != SUCCESS && restored) undoAppend(target, sizeWritten);
    return closeWith(&target, result);
}

// What the begin callback handed back must be usable before any file is touched: the palette
// block is needed where a colour map is written from it.
[[nodiscard]] Result checkHostBuffers(const CodecState& state, const HostBuffers& host,
                                      const FltSaveExtras* extras) {
    if (host.rowBuffer == nullptr) return ERR_BAD_FORMAT;
    const bool mapGiven = extras != nullptr && (extras->fields & EXTRA_COLOR_MAP) != 0;
    const int32_t planes = extras != nullptr ? planesWritten(state, *extras) : state.bitsPerPixel;
    if (planes <= MAX_COLOR_MAP_BITS && !mapGiven && host.paletteBlock == nullptr)
        return ERR_BAD_FORMAT;
    return SUCCESS;
}

// From the prepare command to the restored colour order; the workspace is the caller's.
// `extras` (when given) are checked before anything else happens.
[[nodiscard]] Result prepareAndSave(FltSaveRequest* request, CodecState* state,
                                    const FltSaveExtras* extras) {
    PrepareParams prepare{state, request};
    FLT_TRY(ilbmSaveProc(CMD_PREPARE_SAVE, 0, &prepare));
    if (extras != nullptr) {
        ExtrasParams check{state, extras, 0};
        FLT_TRY(ilbmSaveProc(CMD_CHECK_SAVE_EXTRAS, 0, &check));
    }
    state->packedRowLength = packedRowLengthFor(state->width, state->bitsPerPixel);
    state->imageSize = imageSizeFor(state->packedRowLength, state->height);
    if (state->rowsPerStrip < 1) state->rowsPerStrip = 1;

    // At least one byte: a page 0 pixels wide has empty scanlines but still needs a buffer.
    const int32_t planarLength = state->encodedRowLength > 0 ? state->encodedRowLength : 1;
    auto* planarRow = static_cast<uint8_t*>(kernelAlloc(uint32_t(planarLength)));
    if (planarRow == nullptr) return ERR_NO_MEMORY;

    request->flags |= state->saveFlags;
    KernelBitmap* bitmap = request->bitmap;
    const int32_t hostOrder = bitmap->colorOrder;
    if (hostOrder != state->colorOrder) kernelChangeOrder(0, bitmap, state->colorOrder);

    HostBuffers host;
    Result result = request->beginCallback(
        bitmap, &host.context, state->bitsPerPixel, &request->flags, &host.rowBuffer,
        state->rowsPerStrip, request->callbackArg1, request->callbackArg2, &host.paletteBlock);
    if (result == SUCCESS) result = checkHostBuffers(*state, host, extras);
    if (result == SUCCESS)
        result = saveToFile(request, PageSource{state, &host, planarRow, extras});
    request->endCallback(bitmap, &host.context, &request->flags, &host.rowBuffer,
                         &host.paletteBlock);

    kernelFree(planarRow);
    if (hostOrder != state->colorOrder) kernelChangeOrder(0, bitmap, hostOrder);
    return result;
}

// fltSave, with the extras when given.
[[nodiscard]] Result saveEncodedPage(FltSaveRequest* request, const FltSaveExtras* extras) {
    if (request == nullptr || request->bitmap == nullptr) return ERR_BAD_FORMAT;
    const KernelBitmap& bitmap = *request->bitmap;
    if (!writableBits(bitmap.bitsPerPixel) || !writableBits(request->bitsPerPixel))
        return ERR_BAD_BITS_PER_PIXEL;
    if (uint32_t(bitmap.width) > MAX_SAVE_DIMENSION || uint32_t(bitmap.height) > MAX_SAVE_DIMENSION)
        return ERR_TOO_LARGE;
    CodecState state{};
    if (request->fileName == nullptr) return ERR_NO_FILE_NAME;
    if (request->beginCallback == nullptr || request->stripCallback == nullptr ||
        request->endCallback == nullptr)
        return ERR_BAD_FORMAT;

    FLT_TRY(ilbmSaveProc(CMD_GET_SAVE_WORKSPACE, 0, &state.workspaceSize));
    if (state.workspaceSize != 0) {
        state.workspace = kernelAlloc(uint32_t(state.workspaceSize));
        if (state.workspace == nullptr) return ERR_NO_MEMORY;
    }
    const Result result = prepareAndSave(request, &state, extras);
    kernelFree(state.workspace);
    return result;
}

// A whole page, placed as an encoded page would be; no callback is called.
[[nodiscard]] Result saveWholePage(const FltSaveRequest* request, const FltSaveExtras& extras) {
    if (request->fileName == nullptr) return ERR_NO_FILE_NAME;
    CodecState state{};
    state.format = request->format;
    ExtrasParams check{&state, &extras, 0};
    FLT_TRY(ilbmSaveProc(CMD_CHECK_SAVE_EXTRAS, 0, &check));
    return saveToFile(request, PageSource{}, &extras);
}

}  // namespace

extern "C" FLT_EXPORT int32_t FLT_CALL fltSave(FltSaveRequest* request) {
    return saveEncodedPage(request, nullptr);
}

extern "C" FLT_EXPORT int32_t FLT_CALL fltSaveExtended(FltSaveRequest* request,
                                                       const FltSaveExtras* extras) {
    if (extras == nullptr) return saveEncodedPage(request, nullptr);
    if (request == nullptr) return ERR_BAD_FORMAT;
    // The record is read once; what it points to stays the host's, unchanged during the call.
    if (extras->recordSize < sizeof(FltSaveExtras)) return ERR_UNSUPPORTED;
    const FltSaveExtras copy = *extras;
    if (copy.fields & EXTRA_WHOLE_PAGE) return saveWholePage(request, copy);
    return saveEncodedPage(request, &copy);
}
