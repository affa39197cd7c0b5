// The portable version of the ByteRun1 packer's scan: which bytes equal the byte after them,
// as a bit mask the packer then reads instead of the bytes.
#include "ilbm/vector/vector_kernels.h"

namespace {

constexpr uint32_t WORD_BITS = 32;

// Bits 0 .. count - 1 of the mask word for source[0 .. count] (count <= 32).
uint32_t equalNeighbourBits(const uint8_t* source, uint32_t count) {
    uint32_t bits = 0;
    for (uint32_t b = 0; b < count; ++b) bits |= uint32_t(source[b] == source[b + 1]) << b;
    return bits;
}

}  // namespace

void markEqualNeighboursPortable(const uint8_t* source, uint32_t length, uint32_t* mask) {
    const uint32_t words = byteRun1MaskWordsFor(length);
    uint32_t k = 0;
    // Whole words while the byte after the word's last is in the stream.
    for (; WORD_BITS * k + WORD_BITS < length; ++k)
        mask[k] = equalNeighbourBits(source + WORD_BITS * k, WORD_BITS);
    // The word that holds the last byte, whose bit stays clear (nothing follows it), and the
    // clear words after it.
    for (; k < words; ++k) {
        const uint32_t first = WORD_BITS * k;
        mask[k] = first + 1 < length ? equalNeighbourBits(source + first, length - 1 - first) : 0;
    }
}
