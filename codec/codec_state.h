// The codec command protocol: command numbers, the CodecState shared by a driver and the codec
// for one call, and the parameter blocks the commands take.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/host_records.h"
#include "abi/result_codes.h"
#include "abi/save_extras.h"

enum CodecCommand : int32_t {
    CMD_GET_LOAD_WORKSPACE = 1,
    CMD_GET_SAVE_WORKSPACE = 2,
    CMD_READ_HEADER = 3,
    CMD_PREPARE_SAVE = 4,
    CMD_WRITE_HEADER = 5,
    CMD_READ_ROW = 6,
    CMD_WRITE_ROW = 7,
    CMD_GET_PALETTE = 8,
    CMD_WRITE_PALETTE = 9,
    CMD_QUERY_FLAG = 10,
    CMD_CLOSE = 11,
    CMD_INIT = 13,
    CMD_BEGIN_READ_ROWS = 15,
    CMD_END_READ_ROWS = 16,
    CMD_BEGIN_WRITE_ROWS = 17,
    CMD_END_WRITE_ROWS = 18,
    // An extended save (fltSaveExtended): the extras checked before anything is written, the
    // page's chunks before its body written with them, and rows of which only the low planes
    // are written.
    CMD_CHECK_SAVE_EXTRAS = 19,
    CMD_WRITE_EXTENDED_HEADER = 20,
    CMD_WRITE_PLANES_ROW = 21,
};

// One per fltInfo, fltLoad or fltSave call; zero-filled by the driver.
struct CodecState {
    int32_t colorKind;
    int32_t width;
    int32_t height;
    int32_t format;
    uint32_t imageSize;
    uint32_t saveFlags;
    uint32_t pageNumber;
    int32_t pageCount;
    int32_t planeRowLength;
    void* workspace;
    int32_t bodyPosition;
    int32_t workspaceSize;
    int32_t bitsPerPixel;
    char compressionName[COMPRESSION_NAME_LENGTH];
    int32_t colorOrder;
    int32_t rowsPerStrip;
    int32_t encodedRowLength;
    int32_t packedRowLength;
};

struct BufferPair {
    uint8_t* first;   // load: strip buffer; save: the host's row buffer
    uint8_t* second;  // load: raw row buffer; save: planar row buffer
};

struct RowParams {
    CodecState* state;
    BufferPair* buffers;
    int32_t rowNumber;
};

struct PaletteParams {
    CodecState* state;
    // CMD_GET_PALETTE: the palette handle the command fills (0 = none).
    // CMD_WRITE_PALETTE: the address of the host's palette block.
    uintptr_t slot;
};

struct PrepareParams {
    CodecState* state;
    FltSaveRequest* request;
};

struct ExtrasParams {
    CodecState* state;
    const FltSaveExtras* extras;  // the driver's copy of the host's record
    // CMD_WRITE_EXTENDED_HEADER: the address of the host's palette block (may be 0 when the
    // extras give the colour map or the page has no colour map).
    uintptr_t paletteBlock;
};

// The planes an extended save writes: the extras' plane count, or the request's bits.
inline int32_t planesWritten(const CodecState& state, const FltSaveExtras& extras) {
    return (extras.fields & EXTRA_PLANES) ? extras.planeCount : state.bitsPerPixel;
}

struct PlaneRowParams {
    RowParams rows;
    int32_t planes;  // the low planes of each pixel that are written
};

using CodecProc = Result (*)(int32_t command, int32_t file, void* parameter);

#if FLT_HOST_ABI_32
static_assert(offsetof(CodecState, workspace) == 36, "CodecState.workspace");
static_assert(offsetof(CodecState, bodyPosition) == 40, "CodecState.bodyPosition");
static_assert(offsetof(CodecState, bitsPerPixel) == 48, "CodecState.bitsPerPixel");
static_assert(offsetof(CodecState, compressionName) == 52, "CodecState.compressionName");
static_assert(offsetof(CodecState, colorOrder) == 72, "CodecState.colorOrder");
static_assert(offsetof(CodecState, packedRowLength) == 84, "CodecState.packedRowLength");
static_assert(sizeof(CodecState) == 88, "CodecState size");
static_assert(sizeof(RowParams) == 12 && sizeof(BufferPair) == 8, "row parameter blocks");
static_assert(sizeof(PaletteParams) == 8 && sizeof(PrepareParams) == 8, "parameter blocks");
#endif

// The three command procedures.
[[nodiscard]] Result defaultCodecProc(int32_t command, int32_t file, void* parameter);
[[nodiscard]] Result ilbmLoadProc(int32_t command, int32_t file, void* parameter);
[[nodiscard]] Result ilbmSaveProc(int32_t command, int32_t file, void* parameter);
