// The row commands: the tables of one load, and the three stages of one scanline (read or
// unpack, merge planes, hold-and-modify).
#include "ilbm/row_decoder.h"

#include "ilbm/read_workspace.h"
#include "ilbm/vector_level.h"
#include "kernel/kernel_api.h"

namespace {

// Every table gets at least one element, so a page of width 0 or without planes does not
// depend on how the kernel answers a request for 0 bytes.
void* allocTable(uint64_t count, uint64_t elementSize) {
    const uint64_t bytes = (count > 0 ? count : 1) * elementSize;
    return bytes <= UINT32_MAX ? kernelAlloc(uint32_t(bytes)) : nullptr;
}

template <typename T>
void release(T*& table) {
    if (table != nullptr) kernelFree(table);
    table = nullptr;
}

// Bytes of the hold-and-modify pixel value row, and pixels of the output pointer table.
int32_t hamRowLength(int32_t width) { return int32_t(4 * ((int64_t(width) + 3) / 4)); }

int32_t planesOf(const ReadWorkspace* ws) { return ws->bitmapHeader[BMHD_PLANES]; }

}  // namespace

Result beginReadRows(int32_t /*file*/, RowParams* params) {
    CodecState* state = params->state;
    ReadWorkspace* ws = readWorkspace(state);
    uint8_t* strip = params->buffers->first;
    uint8_t* rawRow = params->buffers->second;
    const int32_t planes = planesOf(ws);

    if (ws->hamFlag) {
        const int32_t length = hamRowLength(state->width);
        ws->pixelPtrTable = static_cast<uint8_t**>(allocTable(uint64_t(length), sizeof(uint8_t*)));
        if (ws->pixelPtrTable == nullptr) return ERR_NO_MEMORY;
        ws->indexRow = static_cast<uint8_t*>(allocTable(uint64_t(length), 1));
        if (ws->indexRow == nullptr) {
            release(ws->pixelPtrTable);
            return ERR_NO_MEMORY;
        }
        for (int32_t x = 0; x < state->width; ++x) ws->pixelPtrTable[x] = strip + 3 * size_t(x);
    }
    ws->planeTable = static_cast<uint8_t**>(allocTable(uint64_t(planes), sizeof(uint8_t*)));
    if (ws->planeTable == nullptr) {
        release(ws->pixelPtrTable);
        release(ws->indexRow);
        return ERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < planes; ++i)
        ws->planeTable[i] = rawRow + size_t(i) * size_t(state->planeRowLength);
    ws->vectorLevel = detectVectorLevel();  // the kernels of this load's rows
    return SUCCESS;
}

Result readRow(int32_t file, CodecState* state, uint8_t* strip, uint8_t* rawRow,
               int32_t /*rowNumber*/) {
    ReadWorkspace* ws = readWorkspace(state);
    if (ws->planeTable == nullptr) return ERR_BAD_FORMAT;  // no tables: begin did not succeed
    const bool ham = ws->hamFlag != 0;
    uint8_t* destination = ham ? ws->indexRow : strip;
    const int32_t length = ham ? hamRowLength(state->width) : state->packedRowLength;

    const int32_t encoded = state->encodedRowLength;
    if (ws->bitmapHeader[BMHD_COMPRESSION] == COMPRESSION_NONE) {
        if (kernelRead(file, rawRow, encoded) != encoded) return ERR_READ;
    } else {
        FLT_TRY(unpackByteRun1Row(state, file, rawRow, encoded));
    }
    if (ham) {
        // The row holds a byte per pixel value: its length is the width rounded up to 4.
        planarToValues(state, destination, length, ws->planeTable);
        return hamDecodeValues(state, ws->indexRow, ws->pixelPtrTable);
    }
    planarToChunky(state, destination, length, ws->planeTable);
    return SUCCESS;
}

Result endReadRows(int32_t /*file*/, RowParams* params) {
    ReadWorkspace* ws = readWorkspace(params->state);
    release(ws->planeTable);
    release(ws->indexRow);
    release(ws->pixelPtrTable);
    release(ws->baseColorTable);
    ws->baseColorCount = 0;
    return SUCCESS;
}
