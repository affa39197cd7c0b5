// The two stages of one scanline, each a small function per encoding or pixel layout behind
// the same signature: a scanline source fills the raw row buffer with the page's encoded row
// length, and a row converter turns that buffer into the host's row in the strip buffer. The
// row decoder picks one of each from the page's layout, compression and pixel meaning.
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

using FillScanline = Result (*)(int32_t file, CodecState* state, uint8_t* rawRow);
using ConvertRow = Result (*)(CodecState* state, uint8_t* strip, uint8_t* rawRow);

// Interleaved plane rows (FORM ILBM), stored as they are or packed with ByteRun1.
[[nodiscard]] Result fillStored(int32_t file, CodecState* state, uint8_t* rawRow);
[[nodiscard]] Result fillByteRun1(int32_t file, CodecState* state, uint8_t* rawRow);
// Whole planes one after another (FORM ACBM): the scanline's row of each plane.
[[nodiscard]] Result fillContiguous(int32_t file, CodecState* state, uint8_t* rawRow);
// Planes packed column by column in VDAT chunks (compression 2).
[[nodiscard]] Result fillVertical(int32_t file, CodecState* state, uint8_t* rawRow);

// Plane rows to colour-map indices, to 24-bit pixels from 24 (or 32) planes, and through
// hold-and-modify to 24-bit pixels.
[[nodiscard]] Result convertIndexed(CodecState* state, uint8_t* strip, uint8_t* rawRow);
[[nodiscard]] Result convertTrueColor(CodecState* state, uint8_t* strip, uint8_t* rawRow);
[[nodiscard]] Result convertHam(CodecState* state, uint8_t* strip, uint8_t* rawRow);
// Hold-and-modify of 9 and 10 planes, whose values do not fit a byte, to 24-bit pixels.
[[nodiscard]] Result convertWideHam(CodecState* state, uint8_t* strip, uint8_t* rawRow);
// Direct colour (a DCOL chunk) to 24-bit pixels.
[[nodiscard]] Result convertDirect(CodecState* state, uint8_t* strip, uint8_t* rawRow);
[[nodiscard]] Result convertGrey(CodecState* state, uint8_t* strip, uint8_t* rawRow);
// One byte per pixel (FORM PBM) to indices packed at the page's bits per pixel.
[[nodiscard]] Result convertChunky(CodecState* state, uint8_t* strip, uint8_t* rawRow);

// Runs of colours (FORM RGBN and FORM RGB8) to 24-bit pixels: the source delivers the pixels.
[[nodiscard]] Result fillColorRuns(int32_t file, CodecState* state, uint8_t* rawRow);
[[nodiscard]] Result convertColorRuns(CodecState* state, uint8_t* strip, uint8_t* rawRow);

// Chunky pixels of 3 or 4 elements (FORM DEEP): stored, in run-length groups of pixels, or as
// nibble deltas line by line; and their red, green and blue to 24-bit pixels.
[[nodiscard]] Result fillDeepStored(int32_t file, CodecState* state, uint8_t* rawRow);
[[nodiscard]] Result fillDeepRuns(int32_t file, CodecState* state, uint8_t* rawRow);
[[nodiscard]] Result fillDeepDeltas(int32_t file, CodecState* state, uint8_t* rawRow);
[[nodiscard]] Result convertDeep(CodecState* state, uint8_t* strip, uint8_t* rawRow);

// Bytes of the hold-and-modify pixel value row, and pixels of the output pointer table.
inline int32_t hamRowLength(int32_t width) { return int32_t(4 * ((int64_t(width) + 3) / 4)); }

// Pixel x's bits of planes first .. first + count - 1 (count at most 32), the first plane the
// lowest bit: the value the portable converters of wide pages build one pixel at a time.
inline uint32_t pixelBits(const uint8_t* const* planeRows, int32_t first, int32_t count,
                          int32_t x) {
    const int32_t byte = x / 8;
    const uint8_t bit = uint8_t(0x80u >> (x % 8));
    uint32_t value = 0;
    for (int32_t p = 0; p < count; ++p)
        if (planeRows[first + p][byte] & bit) value |= 1u << p;
    return value;
}
