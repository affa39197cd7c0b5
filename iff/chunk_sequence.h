// Chunks laid out one after another in memory, as they stand inside a group after its type:
// the check that each is whole and well formed, for bytes a host hands over to be written.
#pragma once
#include <cstdint>

// One chunk of a sequence: its identifier, where its data begin in the sequence, and their
// length (without the pad byte).
struct ChunkView {
    uint32_t identifier;
    uint32_t dataOffset;
    uint32_t size;
};

// Whether `identifier` is one an IFF file may use: four characters from 0x20 to 0x7E, the first
// not a space.
bool validIdentifier(uint32_t identifier);

struct ChunkWalkRules {
    // Pad bytes after data of odd length must be 0 (bytes a host builds), or may hold anything
    // (bytes copied from a file).
    bool padMustBeZero = true;
    // The last chunk may end at the end of the sequence without its pad byte (the last chunk of
    // a group whose size is odd).
    bool lastMayLackPad = false;
};

// True when `length` bytes at `bytes` are exactly a sequence of whole chunks with valid
// identifiers, each followed by its pad byte as `rules` say. `visit` (when given) sees each
// chunk in order and refuses the sequence by returning false.
bool walkChunks(const uint8_t* bytes, uint32_t length, const ChunkWalkRules& rules,
                bool (*visit)(const ChunkView& chunk, void* context) = nullptr,
                void* context = nullptr);
