// The chunks of a FORM DEEP page: chunky pixels of a few elements each (red, green, blue, and
// others such as alpha or a Z value), a global header with the display size and compression,
// an optional location with the picture's own size, and the image data.
#pragma once
#include <cstdint>

#include "iff/iff_layout.h"

constexpr uint32_t ID_DEEP = fourCC("DEEP");
constexpr uint32_t ID_DGBL = fourCC("DGBL");  // global: display width, height, compression
constexpr uint32_t ID_DPEL = fourCC("DPEL");  // pixel elements: a count, then type and depth
constexpr uint32_t ID_DLOC = fourCC("DLOC");  // location: the picture's width, height, x, y
constexpr uint32_t ID_DBOD = fourCC("DBOD");  // the image data
constexpr uint32_t ID_TVDC = fourCC("TVDC");  // the 16 deltas of nibble-delta compression

// Offsets inside the global header (8 bytes) and the location (8 bytes).
constexpr int32_t DGBL_WIDTH = 0;
constexpr int32_t DGBL_HEIGHT = 2;
constexpr int32_t DGBL_COMPRESSION = 4;
constexpr int32_t DGBL_X_ASPECT = 6;
constexpr int32_t DGBL_Y_ASPECT = 7;
constexpr int32_t DGBL_LENGTH = 8;
constexpr int32_t DLOC_WIDTH = 0;
constexpr int32_t DLOC_HEIGHT = 2;
constexpr int32_t DLOC_LENGTH = 8;
// The pixel elements: a 32-bit count, then a 16-bit type and a 16-bit bit depth each.
constexpr int32_t DPEL_COUNT_LENGTH = 4;
constexpr int32_t DPEL_ENTRY_LENGTH = 4;
constexpr int32_t DEEP_MAX_ELEMENTS = 4;  // red, green, blue and one more
constexpr int32_t DELTA_TABLE_ENTRIES = 16;
constexpr int32_t DELTA_TABLE_LENGTH = 2 * DELTA_TABLE_ENTRIES;  // signed 16-bit deltas

constexpr uint16_t DEEP_ELEMENT_RED = 1;
constexpr uint16_t DEEP_ELEMENT_GREEN = 2;
constexpr uint16_t DEEP_ELEMENT_BLUE = 3;

// Compression methods of the global header.
constexpr uint16_t DEEP_COMPRESSION_NONE = 0;
constexpr uint16_t DEEP_COMPRESSION_RUNS = 1;  // ByteRun1-like groups of whole pixels
constexpr uint16_t DEEP_COMPRESSION_HUFFMAN = 2;
constexpr uint16_t DEEP_COMPRESSION_DYNAMIC_HUFFMAN = 3;
constexpr uint16_t DEEP_COMPRESSION_JPEG = 4;
constexpr uint16_t DEEP_COMPRESSION_DELTAS = 5;  // nibbles into the delta table, line by line
