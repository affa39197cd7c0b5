#include "ilbm/writer/row_encoder.h"

#include "ilbm/writer/byterun1_pack.h"
#include "ilbm/writer/write_workspace.h"
#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "abi/kernel_imports.h"

Result packByteRun1Rows(int32_t file, const uint8_t* scanline, uint32_t rowLength,
                        uint32_t rowCount, VectorLevel level) {
    uint64_t length = 0;  // small enough for the pack buffer's size to fit 32 bits
    if (!mulSize(rowLength, rowCount, MAX_PACK_LENGTH, &length)) return ERR_BUFFER_MEMORY;
    auto* packed = static_cast<uint8_t*>(kernelAlloc(packBufferSizeFor(uint32_t(length))));
    if (packed == nullptr) return ERR_BUFFER_MEMORY;
    // Row r packs at `used`, at most 2 * r * rowLength bytes in (no row packs into more than
    // twice its length), so its buffer of packBufferSizeFor(rowLength) bytes from there ends
    // inside the scanline's.
    uint32_t used = 0;
    for (uint32_t row = 0; row < rowCount; ++row)
        used += packByteRun1(scanline + uint64_t(row) * rowLength, rowLength, packed + used, level);
    const Result result =
        used > uint32_t(INT32_MAX) ? ERR_WRITE : writeExactly(file, packed, int32_t(used));
    kernelFree(packed);
    return result;
}

Result packByteRun1Row(int32_t file, const uint8_t* scanline, uint32_t length) {
    return packByteRun1Rows(file, scanline, length, 1);
}

namespace {

// Whether plane row `plane` has a bit set among the first `width` pixels.
bool planeUsed(const uint8_t* plane, int32_t width) {
    const int32_t whole = width / 8;
    for (int32_t i = 0; i < whole; ++i)
        if (plane[i] != 0) return true;
    const int32_t rest = width % 8;
    return rest != 0 && (plane[whole] & uint8_t(0xFF00u >> rest)) != 0;
}

// Splits the host's packed row into all of its bit planes and packs the lowest `planes` of
// them; a pixel with a bit set in a plane above them is refused (ERR_BAD_BITS_PER_PIXEL).
Result encodeRow(int32_t file, RowParams* params, int32_t planes) {
    CodecState* state = params->state;
    const int32_t bits = state->bitsPerPixel;
    const int32_t planeRowLength = state->planeRowLength;
    uint8_t* planar = params->buffers->second;
    // Every row has bytes to read, so the split writes all of the plane rows.
    ILBM_ASSERT(state->encodedRowLength <= 0 || state->packedRowLength > 0);
    ILBM_ASSERT(planes <= bits);

    uint64_t tableBytes = 0;
    auto** planeTable =
        mulSize(uint32_t(bits > 0 ? bits : 0), sizeof(uint8_t*), UINT32_MAX, &tableBytes)
            ? static_cast<uint8_t**>(kernelAlloc(uint32_t(tableBytes)))
            : nullptr;
    if (planeTable == nullptr) return ERR_BUFFER_MEMORY;
    for (int32_t i = 0; i < bits; ++i) planeTable[i] = planar + int64_t(i) * planeRowLength;

    chunkyToPlanar(state, params->buffers->first, state->packedRowLength, planeTable);
    Result result = SUCCESS;
    for (int32_t p = planes; p < bits && result == SUCCESS; ++p)
        if (planeUsed(planeTable[p], state->width)) result = ERR_BAD_BITS_PER_PIXEL;
    const auto* ws = static_cast<const WriteWorkspace*>(state->workspace);
    const VectorLevel level = ws != nullptr ? VectorLevel(ws->vectorLevel) : VECTOR_SCALAR;
    if (result == SUCCESS)
        result = packByteRun1Rows(file, planar, uint32_t(planeRowLength), uint32_t(planes), level);
    kernelFree(planeTable);
    return result;
}

}  // namespace

Result writeRow(int32_t file, RowParams* params) {
    return encodeRow(file, params, params->state->bitsPerPixel);
}

Result writePlanesRow(int32_t file, PlaneRowParams* params) {
    const int32_t planes = params->planes;
    if (planes < 1 || planes > params->rows.state->bitsPerPixel) return ERR_BAD_BITS_PER_PIXEL;
    return encodeRow(file, &params->rows, planes);
}
