// The row commands: the tables of one load, and the two stages of one scanline (row_stages.h).
// A scanline is first brought into the raw row buffer by the source of the page's encoding and
// layout, then turned into the host's row by the converter of what its pixels mean.
#include "ilbm/reader/row_decoder.h"

#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "ilbm/reader/line_palette.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"
#include "ilbm/vector/vector_level.h"
#include "abi/kernel_imports.h"

namespace {

// Every table gets at least one element, so a page of width 0 does not depend on how the
// kernel answers a request for 0 bytes.
void* allocTable(uint64_t count, uint64_t elementSize) {
    uint64_t bytes = 0;
    return mulSize(count > 0 ? count : 1, elementSize, UINT32_MAX, &bytes)
               ? kernelAlloc(uint32_t(bytes))
               : nullptr;
}

template <typename T>
void release(T*& table) {
    if (table != nullptr) kernelFree(table);
    table = nullptr;
}

// Hold-and-modify values of up to 8 planes are merged into a byte per pixel.
constexpr int32_t BYTE_VALUE_PLANES = 8;

struct RowDecoder {
    FillScanline fill;
    ConvertRow convert;
};

// The layouts that deliver 24-bit pixels straight from their bytes: runs of colours and deep
// pixels (one test on the way of the planar layouts).
RowDecoder chunkyDecoderFor(const ReadWorkspace* ws) {
    if (ws->layout == LAYOUT_COLOR_RUNS) return RowDecoder{fillColorRuns, convertColorRuns};
    const uint16_t method = ws->deep.compression;
    return RowDecoder{method == DEEP_COMPRESSION_RUNS     ? fillDeepRuns
                      : method == DEEP_COMPRESSION_DELTAS ? fillDeepDeltas
                                                          : fillDeepStored,
                      convertDeep};
}

RowDecoder decoderFor(const ReadWorkspace* ws) {
    RowDecoder decoder{fillStored, convertIndexed};
    if (ws->layout >= LAYOUT_COLOR_RUNS) return chunkyDecoderFor(ws);
    if (ws->layout == LAYOUT_CONTIGUOUS) decoder.fill = fillContiguous;
    else if (ws->bitmapHeader[BMHD_COMPRESSION] == COMPRESSION_VERTICAL)
        decoder.fill = fillVertical;
    else if (ws->bitmapHeader[BMHD_COMPRESSION] != COMPRESSION_NONE) decoder.fill = fillByteRun1;
    if (ws->layout == LAYOUT_CHUNKY)
        decoder.convert =
            ws->meaning == PIXELS_LINE_COLORS ? convertChunkyLineColors : convertChunky;
    else if (ws->meaning == PIXELS_HAM)
        decoder.convert = planesOf(ws) > BYTE_VALUE_PLANES ? convertWideHam : convertHam;
    else if (ws->meaning == PIXELS_TRUECOLOR) decoder.convert = convertTrueColor;
    else if (ws->meaning == PIXELS_DIRECT) decoder.convert = convertDirect;
    else if (ws->meaning == PIXELS_GREY) decoder.convert = convertGrey;
    else if (ws->meaning == PIXELS_LINE_COLORS) decoder.convert = convertLineColors;
    return decoder;
}

}  // namespace

Result beginReadRows(int32_t /*file*/, RowParams* params) {
    CodecState* state = params->state;
    ReadWorkspace* ws = readWorkspace(state);
    uint8_t* strip = params->buffers->first;
    uint8_t* rawRow = params->buffers->second;
    const int32_t planes = planesOf(ws);
    ws->rowsDone = 0;
    ws->pending = PendingGroup{};
    ws->dataLeft = ws->bodySize;
    ws->runLeft = 0;  // runs of colours and deep pixel groups start with the image data
    ws->deep.groupLeft = 0;

    if (ws->meaning == PIXELS_HAM || ws->meaning == PIXELS_LINE_COLORS) {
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
    // The header reader sized a planar scanline for every plane (and the mask plane after them).
    ILBM_ASSERT(ws->layout == LAYOUT_CHUNKY ||
                int64_t(planes) * state->planeRowLength <= state->encodedRowLength);
    for (int32_t i = 0; i < planes; ++i)
        ws->planeTable[i] = rawRow + size_t(i) * size_t(state->planeRowLength);
    ws->vectorLevel = detectVectorLevel();  // the kernels of this load's rows
    return SUCCESS;
}

Result readRow(int32_t file, CodecState* state, uint8_t* strip, uint8_t* rawRow,
               int32_t /*rowNumber*/) {
    ReadWorkspace* ws = readWorkspace(state);
    if (ws->planeTable == nullptr) return ERR_BAD_FORMAT;  // no tables: begin did not succeed
    const RowDecoder decoder = decoderFor(ws);
    FLT_TRY(decoder.fill(file, state, rawRow));
    FLT_TRY(applyLineColors(file, state, ws->rowsDone));
    ++ws->rowsDone;
    return decoder.convert(state, strip, rawRow);
}

Result endReadRows(int32_t /*file*/, RowParams* params) {
    ReadWorkspace* ws = readWorkspace(params->state);
    release(ws->planeTable);
    release(ws->indexRow);
    release(ws->pixelPtrTable);
    release(ws->baseColorTable);
    release(ws->wholePlanes);
    releaseLineColors(&ws->lineColors);
    ws->baseColorCount = 0;
    return SUCCESS;
}
