// Colours that change line by line: a SHAM or CTBL chunk holds 16 colours of 4 bits per
// component for each scanline, which replace the first 16 colours of the page's palette (or of
// its hold-and-modify base colours) before that line is shown. Such pages are delivered as
// 24-bit pixels.
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

// A PCHG chunk instead lists, for the lines its mask marks from a first line on, the colour
// registers that change before each of them, as 12-bit words (the small form) or as 8-bit
// components (the big form), stored or Huffman-packed; the changes add up from line to line.
//
// What the header reader keeps of a page's line colour chunk.
struct LineColors {
    int32_t tablePos;    // file offset of the first line's table (PCHG: of the line mask); 0 = none
    int32_t tableRows;   // whole tables the chunk holds that some line uses (PCHG: mask lines)
    int32_t lineStep;    // 1: a table per scanline; 2: interlaced, a table per pair of lines
    uint8_t* tables;     // the tables as stored, read before the first line; null until then
    int32_t changes;     // PCHG: 0 = tables; 1 = the small form; 2 = the big form
    int32_t firstLine;   // PCHG: the line of the mask's first bit
    int32_t dataLength;  // PCHG: bytes of the header, line mask and changes (once unpacked)
    int32_t cursor;      // PCHG: offset in `tables` of the next line's changes
};

constexpr uint32_t LINE_COLORS_PER_TABLE = 16;
constexpr int32_t LINE_COLOR_TABLE_LENGTH = 2 * int32_t(LINE_COLORS_PER_TABLE);

// Takes the chunk of identifier `id` (SHAM, CTBL or PCHG), whose data of `size` bytes start at
// `data`, for the line colours of a page of `height` lines; a table chunk without a whole table
// leaves them unset, and palette changes of an unknown packing are refused.
[[nodiscard]] Result readLineColors(int32_t file, uint32_t id, int32_t data, uint32_t size,
                                    int64_t fileEnd, uint32_t displayMode, int32_t height,
                                    LineColors* colors);
// Before scanline `row`: puts its table into the first 16 of the base colours. Before the first
// line the tables that lines use are read (at most 32 bytes a line, bounded by the chunk) and
// the file is left where the image data go on. Lines past the last table keep the last one.
[[nodiscard]] Result applyLineColors(int32_t file, CodecState* state, int32_t row);
void releaseLineColors(LineColors* colors);
// Colour-map indices of the scanline's plane rows (or, on a page of one byte per pixel, its
// bytes) through the current base colours to 24-bit pixels (values the colours lack show
// black).
[[nodiscard]] Result convertLineColors(CodecState* state, uint8_t* strip, uint8_t* rawRow);
[[nodiscard]] Result convertChunkyLineColors(CodecState* state, uint8_t* strip, uint8_t* rawRow);
