// Decodes scanlines of the image data into packed pixel rows (CMD_BEGIN_READ_ROWS,
// CMD_READ_ROW, CMD_END_READ_ROWS).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

[[nodiscard]] Result beginReadRows(int32_t file, RowParams* params);
[[nodiscard]] Result readRow(int32_t file, CodecState* state, uint8_t* strip, uint8_t* rawRow,
                             int32_t rowNumber);
Result endReadRows(int32_t file, RowParams* params);

[[nodiscard]] Result unpackByteRun1Row(CodecState* state, int32_t file, uint8_t* destination,
                                       int32_t count);
void planarToChunky(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable);
// As planarToChunky, for the first `planes` planes only.
void planarToChunkyPlanes(const CodecState* state, int32_t planes, uint8_t* destination,
                          int32_t destinationLength, uint8_t* const* planeTable);
// One byte per pixel (the pixel's value) for the first destinationLength pixels of the row, of
// pages of at most 8 planes; bytes beyond the row's pixels are 0.
void planarToValues(const CodecState* state, uint8_t* destination, int32_t destinationLength,
                    uint8_t* const* planeTable);
Result hamDecodeRow(const CodecState* state, const uint8_t* indexRow,
                    uint8_t* const* pixelPtrTable);
// As hamDecodeRow, from one byte per pixel value (as planarToValues writes them).
Result hamDecodeValues(const CodecState* state, const uint8_t* values,
                       uint8_t* const* pixelPtrTable);
uint8_t hamGetPixel(const uint8_t* packedRow, int32_t x, int32_t bitsPerValue);
