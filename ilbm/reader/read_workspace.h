// The reader's private workspace, reached through CodecState::workspace.
#pragma once
#include <cstdint>

#include "abi/kernel_imports.h"
#include "ilbm/reader/deep_layout.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/reader/line_palette.h"

// How the image data of a page are laid out.
enum PageLayout : int32_t {
    LAYOUT_INTERLEAVED = 0,  // FORM ILBM: the plane rows of each scanline one after another
    LAYOUT_CHUNKY = 1,       // FORM PBM: one byte per pixel
    LAYOUT_CONTIGUOUS = 2,   // FORM ACBM: each plane whole, one after another
    LAYOUT_COLOR_RUNS = 3,   // FORM RGBN and RGB8: runs of colours across the scanlines
    LAYOUT_DEEP = 4,         // FORM DEEP: chunky pixels of 3 or 4 byte-sized elements
    // (The layouts from LAYOUT_COLOR_RUNS on deliver 24-bit pixels straight from their bytes.)
};

// What a page's pixel values mean, and so how a row reaches the host.
enum PixelMeaning : int32_t {
    PIXELS_INDEXED = 0,      // colour-map indices (EHB included: only its palette differs)
    PIXELS_HAM = 1,          // hold-and-modify, delivered as 24-bit pixels
    PIXELS_TRUECOLOR = 2,    // 24 planes of red, green and blue (32: plus 8 of alpha, dropped)
    PIXELS_LINE_COLORS = 3,  // indices into a palette that changes line by line (24-bit)
    PIXELS_DIRECT = 4,       // red, green and blue bits in each value, as DCOL counts them
    PIXELS_GREY = 5,         // grey values of as many bits as planes (more than 8, no map)
};

// A ByteRun1 group that the previous scanline did not finish: its bytes go on in the next one.
struct PendingGroup {
    int32_t count;  // bytes still due; 0 = none
    int32_t run;    // 1: `count` copies of `value`; 0: `count` literal bytes from the file
    uint8_t value;
};

// A FORM DEEP page: what its chunks say (deep_header.cpp), and the group of pixels that a
// run-length scanline leaves unfinished for the next one (deep_rows.cpp).
struct DeepPage {
    uint16_t globalWidth, globalHeight;  // the display size of the global header
    uint16_t width, height;              // the location's picture size, when it has one
    uint16_t compression;
    uint8_t haveGlobal, haveLocation, haveElements;
    uint8_t readable;          // 1: the pixel description is one of the layouts read; then
    uint8_t elements;          // bytes a pixel (3 or 4)
    uint8_t red, green, blue;  // the byte of each component in a pixel
    int16_t deltas[DELTA_TABLE_ENTRIES];  // nibble deltas (all 0 without the table chunk)
    uint8_t runPixel[DEEP_MAX_ELEMENTS];  // run-length: the pixel the current group repeats
    int32_t groupLeft;                    // run-length: pixels still due in the current group
    int32_t groupIsRun;  // 1: the current group repeats runPixel; 0: it copies pixels
};

struct ReadWorkspace {
    uint8_t bitmapHeader[BITMAP_HEADER_LENGTH];  // the BMHD data as read, still big-endian
    int32_t colorMapPos;          // file offset of the colour map data; 0 = no colour map
    int32_t bodyPos;              // file offset of the image data
    int32_t colorMapSize;         // colour map bytes as stored (without the pad byte)
    int32_t hamFlag;              // 1: hold-and-modify page
    uint8_t** planeTable;         // one pointer per plane into the raw row buffer
    uint8_t** pixelPtrTable;      // hold-and-modify: output pointer per pixel
    uint8_t* indexRow;            // hold-and-modify: the scanline's pixel values
    KernelColor* baseColorTable;  // hold-and-modify base colours
    int32_t baseColorCount;       // entries in baseColorTable
    int32_t vectorLevel;    // the kernels of the row decoder (a VectorLevel), set with the tables
    uint32_t displayMode;   // the last CAMG mode word (0 without one)
    int32_t layout;         // PageLayout
    int32_t meaning;        // PixelMeaning
    int32_t bodySize;       // bytes of image data present in the file
    int32_t dataLeft;       // image data bytes not read yet (image_data.h), from bodySize
    int32_t rowsDone;       // scanlines decoded so far
    PendingGroup pending;   // ByteRun1 group running on into the next scanline
    uint8_t* wholePlanes;   // vertically packed pages: every plane, unpacked
    uint8_t directBits[4];  // DCOL: bits of red, green and blue (0 without the chunk)
    uint32_t runColor;      // RGBN and RGB8: the colour of the current run (0xRRGGBB)
    uint32_t runLeft;       // RGBN and RGB8: pixels still due in that run
    LineColors lineColors;  // SHAM or CTBL: the tables of colours line by line
    DeepPage deep;          // FORM DEEP only
};

// The size the reader asks for: at least 64 bytes; a build whose workspace is larger asks for
// its own size.
constexpr int32_t READ_WORKSPACE_SIZE = sizeof(ReadWorkspace) > 64 ? int32_t(sizeof(ReadWorkspace))
                                                                   : 64;

#include "codec/codec_state.h"

inline ReadWorkspace* readWorkspace(const CodecState* state) {
    return static_cast<ReadWorkspace*>(state->workspace);
}

inline int32_t planesOf(const ReadWorkspace* ws) { return ws->bitmapHeader[BMHD_PLANES]; }
