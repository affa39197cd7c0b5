// fltInfo: describes one page of a file the host has opened, without decoding pixels.
#include <cstring>

#include "codec/codec_state.h"
#include "abi/row_geometry.h"
#include "abi/flt_exports.h"
#include "codec/checked_io.h"
#include "abi/kernel_imports.h"
#include "filter/call_outcome.h"

namespace {

void describe(const CodecState& state, FltFileInfo* info) {
    info->format = state.format;
    info->width = state.width;
    info->height = state.height;
    info->bitsPerPixel = state.bitsPerPixel;
    info->pageNumber = state.pageNumber;
    info->pageCount = state.pageCount;
    info->colorKind = state.colorKind;
    info->colorOrder = state.colorOrder;
    info->imageSize = state.imageSize;
    if (state.compressionName[0] != '\0') {
        // The text and its terminator, at most the field's 20 bytes.
        size_t length = 0;
        while (length + 1 < COMPRESSION_NAME_LENGTH && state.compressionName[length] != '\0')
            ++length;
        std::memcpy(info->compressionName, state.compressionName, length);
        info->compressionName[length] = '\0';
    }
}

}  // namespace

// The header command's result is the exact reason; the host gets its code of the table.
CallOutcome runInfo(FltInfoRequest* request) {
    CodecState state{};
    const int32_t file = request->fileHandle;
    (void)seekTo(file, 0);  // the header command seeks for itself

    const Result sized = ilbmLoadProc(CMD_GET_LOAD_WORKSPACE, 0, &state.workspaceSize);
    if (sized != SUCCESS) return moduleOutcome(sized);
    if (state.workspaceSize != 0) {
        state.workspace = kernelAlloc(uint32_t(state.workspaceSize));
        if (state.workspace == nullptr) return moduleOutcome(ERR_NO_MEMORY);
    }
    (void)ilbmLoadProc(CMD_INIT, 0, &state);

    state.pageNumber = request->pageNumber > 1 ? request->pageNumber : 1;
    state.pageCount = 1;
    const Result result = ilbmLoadProc(CMD_READ_HEADER, file, &state);
    if (result == SUCCESS) {
        state.imageSize =
            imageSizeFor(packedRowLengthFor(state.width, state.bitsPerPixel), state.height);
        describe(state, request->fileInfo);
    }

    (void)ilbmLoadProc(CMD_CLOSE, file, &state);
    if (state.workspace != nullptr) kernelFree(state.workspace);
    return moduleOutcome(result);
}

extern "C" FLT_EXPORT int32_t FLT_CALL fltInfo(FltInfoRequest* request) {
    return runInfo(request).code;
}
