// ByteRun1 packing of one stream of bytes, into memory.
#pragma once
#include <cstdint>

#include "ilbm/vector/vector_kernels.h"
#include "ilbm/vector/vector_level.h"

// The most bytes packByteRun1 produces for `length` input bytes, with room to spare: 2n + 5.
constexpr uint32_t packedSizeLimitFor(uint32_t length) { return 2u * length + 5u; }

// The buffer packByteRun1 packs `length` bytes into: the packed bytes in the first
// packedSizeLimitFor(length), then the packer's scratch (its scanning masks, from the next
// 4-byte boundary on). A scanline of n bytes has a buffer of this size for n, whether it is
// packed as one stream or plane row by plane row.
constexpr uint32_t packBufferSizeFor(uint32_t length) {
    return packedSizeLimitFor(length) + 3u + 4u * byteRun1MaskWordsFor(length);
}

// The largest `length` whose pack buffer size fits 32 bits.
constexpr uint32_t MAX_PACK_LENGTH = (UINT32_MAX - 16u) / 3u;

// Packs `length` bytes of `source` as one ByteRun1 stream into `out`, which must hold
// packBufferSizeFor(length) bytes; returns the number of bytes produced. `level` picks the
// scanning kernel; every level produces the same bytes.
//
// The stream is packed into as few bytes as ByteRun1 allows: three or more equal bytes are a
// replicate run (of at most 128), and a pair of equal bytes is a run of 2 only where that costs
// nothing (at the edge of a literal group, or between runs); inside a literal group it stays
// literal. Literal groups hold 1 to 128 bytes. The no-op control byte is never produced.
uint32_t packByteRun1(const uint8_t* source, uint32_t length, uint8_t* out,
                      VectorLevel level = VECTOR_SCALAR);
