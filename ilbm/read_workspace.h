// The reader's private workspace, reached through CodecState::workspace.
#pragma once
#include <cstdint>

#include "kernel/kernel_api.h"
#include "ilbm/ilbm_layout.h"

struct ReadWorkspace {
    uint8_t bitmapHeader[BITMAP_HEADER_LENGTH];  // the BMHD data as read, still big-endian
    int32_t colorMapPos;   // file offset of the colour map data; 0 = no colour map
    int32_t bodyPos;       // file offset of the image data
    int32_t colorMapSize;  // colour map chunk size rounded up to even
    int32_t hamFlag;       // 1: hold-and-modify page
    uint8_t** planeTable;  // one pointer per plane into the raw row buffer
    uint8_t** pixelPtrTable;  // hold-and-modify: output pointer per pixel
    uint8_t* indexRow;        // hold-and-modify: the scanline's pixel values
    KernelColor* baseColorTable;  // hold-and-modify base colours
    int32_t baseColorCount;       // entries in baseColorTable
    int32_t vectorLevel;  // the kernels of the row decoder (a VectorLevel), set with the tables
};

// The size the reader asks for: 64 bytes hold the workspace with 32-bit pointers; a build with
// wider pointers asks for its own size.
constexpr int32_t READ_WORKSPACE_SIZE =
    sizeof(ReadWorkspace) > 64 ? int32_t(sizeof(ReadWorkspace)) : 64;

#include "codec/codec_state.h"

inline ReadWorkspace* readWorkspace(const CodecState* state) {
    return static_cast<ReadWorkspace*>(state->workspace);
}
