// Huffman-packed palette changes (PCHG compression 1): after the chunk's 20-byte header come a
// compression header (the tree's size and the unpacked size, longs), the tree, and the packed
// line mask and changes.
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

constexpr uint32_t PCHG_HEADER_LENGTH = 20;
constexpr uint32_t PCHG_COMPRESSION_HEADER_LENGTH = 8;
constexpr uint32_t PCHG_STORED = 0;
constexpr uint32_t PCHG_HUFFMAN = 1;

// Checks the compression header at `header` of a packed chunk of `size` bytes: the tree lies
// inside the chunk, is whole words and has a root, and the packed bits (one at least per
// unpacked byte) can make the unpacked size. ERR_DAMAGED otherwise.
[[nodiscard]] Result checkPackedPaletteChanges(const uint8_t* header, uint32_t size);
// Unpacks the whole packed chunk `chunk` of `size` bytes into a new kernel allocation: the
// chunk's header, marked as stored, then the unpacked line mask and changes, as a chunk of
// stored changes holds them. *unpacked is set only on success. A tree that points outside
// itself or bits that run out before the unpacked size is reached give ERR_DAMAGED.
[[nodiscard]] Result unpackPaletteChanges(const uint8_t* chunk, uint32_t size, uint8_t** unpacked,
                                          uint32_t* unpackedSize);
