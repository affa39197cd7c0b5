// fltLoad: decodes one page and hands it to the host strip by strip, top row first. Memory is
// one strip of packed rows plus one encoded scanline plus the reader's tables, whatever the
// height of the page.
#include <algorithm>
#include <cstring>

#include "codec/codec_state.h"
#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "ilbm/reader/row_decoder.h"
#include "abi/kernel_imports.h"
#include "filter/call_outcome.h"

namespace {

constexpr int32_t LOAD_OPEN_FLAGS = KERNEL_OPEN_BINARY;  // read only
constexpr int32_t LOAD_PERMISSION = KERNEL_PERMIT_READ;

int32_t stripFlags(int32_t firstRow, int32_t rowsPerStrip, int32_t height) {
    int32_t flags = STRIP_ALWAYS;
    if (firstRow == 0) flags |= STRIP_FIRST;
    if (int64_t(firstRow) + rowsPerStrip >= height) flags |= STRIP_LAST;
    return flags;
}

// Palette, buffers, row tables and the strip loop of an open file whose header was read. A
// failure of the reader's palette and row commands reaches the host as ERR_BAD_FORMAT, with the
// command's own result as the reason.
CallOutcome deliverRows(const FltLoadRequest* request, int32_t file, CodecState* state) {
    PaletteParams palette{state, 0};
    const Result paletteResult = ilbmLoadProc(CMD_GET_PALETTE, file, &palette);
    if (paletteResult != SUCCESS) return namedOutcome(ERR_BAD_FORMAT, paletteResult);
    KernelBitmap* bitmap = request->bitmap;
    bitmap->palette = KernelPalette(palette.slot);  // the host's from here on

    uint64_t stripBytes = 0;
    uint8_t* strip = mulSize(uint32_t(state->packedRowLength), uint32_t(state->rowsPerStrip),
                             UINT32_MAX, &stripBytes)
                         ? static_cast<uint8_t*>(kernelAlloc(uint32_t(stripBytes)))
                         : nullptr;
    // Hold-and-modify rows fill 3 bytes per pixel and leave the row's padding alone: it starts
    // zeroed, so the host never sees bytes the module did not write.
    if (strip != nullptr) std::memset(strip, 0, size_t(stripBytes));
    uint8_t* rawRow = strip != nullptr
                          ? static_cast<uint8_t*>(kernelAlloc(uint32_t(state->encodedRowLength)))
                          : nullptr;
    BufferPair buffers{strip, rawRow};
    RowParams rows{state, &buffers, 0};
    CallOutcome outcome = moduleOutcome(SUCCESS);
    Result step = SUCCESS;
    if (rawRow == nullptr) {
        // The end command still runs: it releases the base colours the palette command left.
        outcome = moduleOutcome(ERR_NO_MEMORY);
    } else if ((step = ilbmLoadProc(CMD_BEGIN_READ_ROWS, file, &rows)) != SUCCESS) {
        // No row is decoded without the tables; the end command releases what exists.
        outcome = namedOutcome(ERR_NO_MEMORY, step);
    } else if ((step = seekTo(file, state->bodyPosition)) != SUCCESS) {
        // Rows read from anywhere else would be wrong pixels.
        outcome = namedOutcome(ERR_BAD_FORMAT, step);
    } else {
        bitmap->colorKind = state->colorKind;
        bitmap->colorOrder = state->colorOrder;
        for (int32_t row = 0; row < state->height; row += state->rowsPerStrip) {
            rows.rowNumber = row + state->rowsPerStrip;
            step = readRow(file, state, strip, rawRow, rows.rowNumber);
            if (step != SUCCESS) {
                outcome = namedOutcome(ERR_BAD_FORMAT, step);
                break;
            }
            const int32_t count = std::min(state->height - row, state->rowsPerStrip);
            const int32_t answer =
                request->rowCallback(request->callbackContext, bitmap, strip,
                                     stripFlags(row, state->rowsPerStrip, state->height), row,
                                     count, request->callbackUserData);
            if (answer != SUCCESS) {
                outcome = callbackOutcome(answer);
                break;
            }
        }
    }
    (void)ilbmLoadProc(CMD_END_READ_ROWS, file, &rows);
    if (rawRow != nullptr) kernelFree(rawRow);
    if (strip != nullptr) kernelFree(strip);
    return outcome;
}

}  // namespace

CallOutcome runLoad(FltLoadRequest* request) {
    CodecState state{};
    if (request->fileName == nullptr) return moduleOutcome(ERR_NO_FILE_NAME);

    const Result sized = ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state.workspaceSize);
    if (sized != SUCCESS) return moduleOutcome(sized);
    if (state.workspaceSize > 0) {
        state.workspace = kernelAlloc(uint32_t(state.workspaceSize));
        if (state.workspace == nullptr) return moduleOutcome(ERR_NO_MEMORY);
    }
    (void)ilbmLoadProc(CMD_INIT, 0, &state);

    const int32_t file = openFile(request->fileName, LOAD_OPEN_FLAGS, LOAD_PERMISSION);
    if (file < 0) {
        (void)ilbmLoadProc(CMD_CLOSE, 0, &state);
        if (state.workspace != nullptr) kernelFree(state.workspace);
        return moduleOutcome(ERR_OPEN_FOR_READ);
    }

    state.pageNumber = request->pageNumber != 0 ? request->pageNumber : 1;
    CallOutcome outcome = moduleOutcome(SUCCESS);
    const Result header = ilbmLoadProc(CMD_READ_HEADER, file, &state);
    if (header == SUCCESS) {
        if (state.rowsPerStrip < 1) state.rowsPerStrip = 1;
        state.packedRowLength = packedRowLengthFor(state.width, state.bitsPerPixel);
        state.imageSize = imageSizeFor(state.packedRowLength, state.height);
        outcome = deliverRows(request, file, &state);
    } else {
        outcome = namedOutcome(ERR_BAD_FORMAT, header);
    }

    (void)ilbmLoadProc(CMD_CLOSE, file, &state);
    closeFile(file);
    if (state.workspace != nullptr) kernelFree(state.workspace);
    return outcome;
}

extern "C" FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest* request) {
    return runLoad(request).code;
}
