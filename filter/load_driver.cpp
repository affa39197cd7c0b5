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

namespace {

constexpr int32_t LOAD_OPEN_FLAGS = KERNEL_OPEN_BINARY;  // read only
constexpr int32_t LOAD_PERMISSION = KERNEL_PERMIT_READ;

int32_t stripFlags(int32_t firstRow, int32_t rowsPerStrip, int32_t height) {
    int32_t flags = STRIP_ALWAYS;
    if (firstRow == 0) flags |= STRIP_FIRST;
    if (int64_t(firstRow) + rowsPerStrip >= height) flags |= STRIP_LAST;
    return flags;
}

// Palette, buffers, row tables and the strip loop of an open file whose header was read.
int32_t deliverRows(const FltLoadRequest* request, int32_t file, CodecState* state) {
    PaletteParams palette{state, 0};
    if (ilbmLoadProc(CMD_GET_PALETTE, file, &palette) != SUCCESS) return ERR_BAD_FORMAT;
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
    int32_t result = SUCCESS;
    if (rawRow == nullptr) {
        // The end command still runs: it releases the base colours the palette command left.
        result = ERR_NO_MEMORY;
    } else if (ilbmLoadProc(CMD_BEGIN_READ_ROWS, file, &rows) != SUCCESS) {
        // No row is decoded without the tables; the end command releases what exists.
        result = ERR_NO_MEMORY;
    } else if (seekTo(file, state->bodyPosition) != SUCCESS) {
        result = ERR_BAD_FORMAT;  // rows read from anywhere else would be wrong pixels
    } else {
        bitmap->colorKind = state->colorKind;
        bitmap->colorOrder = state->colorOrder;
        for (int32_t row = 0; row < state->height; row += state->rowsPerStrip) {
            rows.rowNumber = row + state->rowsPerStrip;
            if (readRow(file, state, strip, rawRow, rows.rowNumber) != SUCCESS) {
                result = ERR_BAD_FORMAT;
                break;
            }
            const int32_t count = std::min(state->height - row, state->rowsPerStrip);
            result = request->rowCallback(request->callbackContext, bitmap, strip,
                                          stripFlags(row, state->rowsPerStrip, state->height), row,
                                          count, request->callbackUserData);
            if (result != SUCCESS) break;
        }
    }
    (void)ilbmLoadProc(CMD_END_READ_ROWS, file, &rows);
    if (rawRow != nullptr) kernelFree(rawRow);
    if (strip != nullptr) kernelFree(strip);
    return result;
}

}  // namespace

extern "C" FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest* request) {
    CodecState state{};
    if (request->fileName == nullptr) return ERR_NO_FILE_NAME;

    FLT_TRY(ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state.workspaceSize));
    if (state.workspaceSize > 0) {
        state.workspace = kernelAlloc(uint32_t(state.workspaceSize));
        if (state.workspace == nullptr) return ERR_NO_MEMORY;
    }
    (void)ilbmLoadProc(CMD_INIT, 0, &state);

    const int32_t file = openFile(request->fileName, LOAD_OPEN_FLAGS, LOAD_PERMISSION);
    if (file < 0) {
        (void)ilbmLoadProc(CMD_CLOSE, 0, &state);
        if (state.workspace != nullptr) kernelFree(state.workspace);
        return ERR_OPEN_FOR_READ;
    }

    state.pageNumber = request->pageNumber != 0 ? request->pageNumber : 1;
    int32_t result = ERR_BAD_FORMAT;
    if (ilbmLoadProc(CMD_READ_HEADER, file, &state) == SUCCESS) {
        if (state.rowsPerStrip < 1) state.rowsPerStrip = 1;
        state.packedRowLength = packedRowLengthFor(state.width, state.bitsPerPixel);
        state.imageSize = imageSizeFor(state.packedRowLength, state.height);
        result = deliverRows(request, file, &state);
    }

    (void)ilbmLoadProc(CMD_CLOSE, file, &state);
    closeFile(file);
    if (state.workspace != nullptr) kernelFree(state.workspace);
    return result;
}
