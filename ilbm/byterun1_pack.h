// ByteRun1 packing of one stream of bytes, into memory.
#pragma once
#include <cstdint>

// The most bytes packByteRun1 produces for `length` input bytes, with room to spare: the pack
// buffer of a scanline of n bytes is this size, 2n + 5, whether the scanline is packed as one
// stream or plane row by plane row.
constexpr uint32_t packBufferSizeFor(uint32_t length) { return 2u * length + 5u; }

// Packs `length` bytes of `source` as one ByteRun1 stream into `out`, which must hold
// packBufferSizeFor(length) bytes; returns the number of bytes produced.
//
// Two equal neighbouring bytes always start a replicate run (2 to 128 bytes). A literal group
// stops in front of the first equal pair, except a pair formed by the last two bytes of the
// stream; it holds 1 to 127 bytes, or 128 when the stream ends 128 or 129 bytes after its start
// with no pair on the way. The no-op control byte is never produced, and a lone last byte is a
// literal group of its own.
uint32_t packByteRun1(const uint8_t* source, uint32_t length, uint8_t* out);
