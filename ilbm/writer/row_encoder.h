// Encodes one packed pixel row into ByteRun1-packed plane rows (CMD_WRITE_ROW).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"
#include "ilbm/vector/vector_level.h"

[[nodiscard]] Result writeRow(int32_t file, RowParams* params);
// CMD_WRITE_PLANES_ROW: as CMD_WRITE_ROW, but only the lowest `planes` bit planes of each pixel
// are written, and a pixel with a bit set above them fails with ERR_BAD_BITS_PER_PIXEL.
[[nodiscard]] Result writePlanesRow(int32_t file, PlaneRowParams* params);
// Splits `sourceLength` bytes of packed pixels into the state's plane rows (planeTable[0] the
// lowest plane), writing every byte of them: bits the source does not reach are 0. With
// nothing to read (sourceLength <= 0) the plane rows are left as they are.
void chunkyToPlanar(const CodecState* state, const uint8_t* source, int32_t sourceLength,
                    uint8_t* const* planeTable);
// Packs `length` bytes as one ByteRun1 stream and writes them with a single write.
[[nodiscard]] Result packByteRun1Row(int32_t file, const uint8_t* scanline, uint32_t length);
// Packs a scanline of `rowCount` plane rows of `rowLength` bytes, each plane row as a stream of
// its own (no run or literal group crosses from one plane row into the next, as other readers
// of the format require), and writes the result with a single write.
// `level` picks the scanning kernels (every level writes the same bytes).
[[nodiscard]] Result packByteRun1Rows(int32_t file, const uint8_t* scanline, uint32_t rowLength,
                                      uint32_t rowCount, VectorLevel level = VECTOR_SCALAR);
