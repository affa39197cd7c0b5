// The chunks of a FORM DEEP page before its image data, and what they make of the page: the
// header reader hands each DEEP chunk's first bytes here, then has the page's bitmap header
// fields set from them, so that the rest of the page's geometry is worked out as for any page.
#pragma once
#include <cstdint>

#include "ilbm/reader/read_workspace.h"

// The most bytes of a DEEP chunk's data that are read: the delta table, longer than the
// global header, the location and a pixel description of 4 elements.
constexpr int32_t DEEP_CHUNK_READ_LENGTH = DELTA_TABLE_LENGTH;
static_assert(DEEP_CHUNK_READ_LENGTH >= DPEL_COUNT_LENGTH + DEEP_MAX_ELEMENTS * DPEL_ENTRY_LENGTH &&
                  DEEP_CHUNK_READ_LENGTH >= DGBL_LENGTH && DEEP_CHUNK_READ_LENGTH >= DLOC_LENGTH,
              "every field of a DEEP chunk is read");

bool isDeepChunk(uint32_t id);
// Takes a DEEP chunk: `bytes` holds its first min(size, DEEP_CHUNK_READ_LENGTH) data bytes,
// `size` is its stored size. A chunk too short for its fields gives ERR_DAMAGED.
[[nodiscard]] Result takeDeepChunk(DeepPage* deep, uint32_t id, const uint8_t* bytes,
                                   uint32_t size);
// Sets the bitmap header's size, plane count and compression from the DEEP chunks taken, once
// the image data are found: ERR_DAMAGED without a global header or pixel description,
// ERR_TOO_LARGE for a size above the limit, ERR_UNSUPPORTED for a pixel description or a
// known compression that is not read, the unknown-compression code for any other method.
[[nodiscard]] Result finishDeepHeader(ReadWorkspace* ws);
// The raw scanline: the scanline's pixels as stored, and for nibble deltas room for the bytes
// of one element's line after them (at most a byte a pixel).
int64_t deepScanlineLength(const DeepPage& deep, int32_t width);
// The fewest bytes of image data that can hold a picture of width x height.
uint64_t deepSmallestData(const DeepPage& deep, int32_t width, int32_t height);
