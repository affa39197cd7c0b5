// The chunks of an ILBM page: identifiers, the bitmap header's fields, and the limits shared
// by the page reader, the writer and the multi-page editor.
#pragma once
#include <cstdint>

#include "iff/iff_layout.h"

constexpr uint32_t ID_ILBM = fourCC("ILBM");
constexpr uint32_t ID_PBM = fourCC("PBM ");   // one byte per pixel
constexpr uint32_t ID_RGBN = fourCC("RGBN");  // runs of 12-bit colours
constexpr uint32_t ID_RGB8 = fourCC("RGB8");  // runs of 24-bit colours
constexpr int32_t RGBN_PLANES = 13;           // the plane counts their bitmap headers give
constexpr int32_t RGB8_PLANES = 25;
constexpr uint32_t ID_ACBM = fourCC("ACBM");  // whole planes one after another
constexpr uint32_t ID_ABIT = fourCC("ABIT");  // the image data of an ACBM page
constexpr uint32_t ID_VDAT = fourCC("VDAT");  // one plane of vertically packed image data
constexpr uint32_t ID_BMHD = fourCC("BMHD");
constexpr uint32_t ID_CMAP = fourCC("CMAP");
constexpr uint32_t ID_CMAP_LOWER = fourCC("cmap");
constexpr uint32_t ID_CAMG = fourCC("CAMG");
constexpr uint32_t ID_CAMG_LOWER = fourCC("camg");
constexpr uint32_t ID_BODY = fourCC("BODY");
constexpr uint32_t ID_BODY_LOWER = fourCC("body");
// Colour changes line by line.
constexpr uint32_t ID_SHAM = fourCC("SHAM");
constexpr uint32_t ID_PCHG = fourCC("PCHG");
constexpr uint32_t ID_CTBL = fourCC("CTBL");
// Direct colour: the bits of red, green and blue in each pixel value.
constexpr uint32_t ID_DCOL = fourCC("DCOL");

constexpr int32_t BITMAP_HEADER_LENGTH = 20;
constexpr int32_t DISPLAY_MODE_LENGTH = 4;
constexpr int32_t COLOR_MAP_ENTRY_LENGTH = 3;  // red, green, blue
constexpr uint32_t MAX_IMAGE_DIMENSION = 64000;
constexpr uint32_t CAMG_HAM = 0x800;
constexpr uint32_t CAMG_EXTRA_HALFBRITE = 0x80;

// Offsets inside the 20-byte bitmap header.
enum BitmapHeaderOffset : int32_t {
    BMHD_WIDTH = 0,
    BMHD_HEIGHT = 2,
    BMHD_X = 4,
    BMHD_Y = 6,
    BMHD_PLANES = 8,
    BMHD_MASKING = 9,
    BMHD_COMPRESSION = 10,
    BMHD_FLAGS = 11,
    BMHD_TRANSPARENT = 12,
    BMHD_X_ASPECT = 14,
    BMHD_Y_ASPECT = 15,
    BMHD_PAGE_WIDTH = 16,
    BMHD_PAGE_HEIGHT = 18,
};

constexpr uint8_t MASKING_HAS_MASK = 1;
// Bitmap header flag: every colour map value uses all 8 bits (no 4-bit map shifted up).
constexpr uint8_t BMHD_FLAG_FULL_COLOR_MAP = 0x80;
constexpr uint8_t COMPRESSION_NONE = 0;
constexpr uint8_t COMPRESSION_BYTERUN1 = 1;
constexpr uint8_t COMPRESSION_VERTICAL = 2;    // column runs, one VDAT chunk per plane
constexpr uint8_t COMPRESSION_COLOR_RUNS = 4;  // RGBN and RGB8: runs of colours

// ByteRun1 control bytes.
constexpr int32_t BYTERUN1_NOOP = -128;
constexpr int32_t BYTERUN1_MAX_GROUP = 128;
