// Scanlines of interleaved plane rows, stored or ByteRun1-packed, and the converters of plane
// rows to the host's pixels: indices, true colour and hold-and-modify.
#include "codec/checked_io.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/reader/row_stages.h"
#include "abi/kernel_imports.h"

namespace {

constexpr int32_t TRUECOLOR_PLANES = 24;

}  // namespace

Result fillStored(int32_t file, CodecState* state, uint8_t* rawRow) {
    return readExactly(file, rawRow, state->encodedRowLength);
}

Result fillByteRun1(int32_t file, CodecState* state, uint8_t* rawRow) {
    return unpackByteRun1Row(state, file, rawRow, state->encodedRowLength);
}

Result convertIndexed(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    planarToChunky(state, strip, state->packedRowLength, readWorkspace(state)->planeTable);
    return SUCCESS;
}

// 24 planes, or 32 whose top 8 (alpha) are left out.
Result convertTrueColor(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    planarToChunkyPlanes(state, TRUECOLOR_PLANES, strip, state->packedRowLength,
                         readWorkspace(state)->planeTable);
    return SUCCESS;
}

Result convertHam(CodecState* state, uint8_t* /*strip*/, uint8_t* /*rawRow*/) {
    ReadWorkspace* ws = readWorkspace(state);
    // The row holds a byte per pixel value: its length is the width rounded up to 4.
    planarToValues(state, ws->indexRow, hamRowLength(state->width), ws->planeTable);
    return hamDecodeValues(state, ws->indexRow, ws->pixelPtrTable);
}
