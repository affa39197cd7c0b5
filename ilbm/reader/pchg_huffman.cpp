// Huffman-packed palette changes.
//
// The tree is an array of signed big-endian words; its last word is the root. Decoding walks
// it a bit at a time, from the most significant bit of the first packed byte on, and every
// word stands for a node and its branch for a 1 bit:
// - a 1 bit: a word of 0 or more is a leaf, its low byte the next unpacked byte; a negative
//   word is the distance in bytes back to the node the branch leads to;
// - a 0 bit: the branch leads to the word just before; when that word is positive and has bit
//   8 set it is a leaf, its low byte the next unpacked byte, otherwise it is that node.
// After a leaf the walk starts again at the root. Every step goes backwards or stays, so the
// walk only has to be kept from stepping in front of the tree's first word, and a stream is
// read for as many bytes as the unpacked size asks, never further than its bits.
#include "ilbm/reader/pchg_huffman.h"

#include <cstring>

#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "iff/byte_order.h"
#include "abi/kernel_imports.h"

namespace {

constexpr uint32_t LEAF_OF_ZERO_BRANCH = 0x100;

int32_t treeWord(const uint8_t* tree, int64_t index) { return int16_t(readBE16(tree + 2 * index)); }

struct PackedLayout {
    uint32_t treeLength;  // bytes
    uint32_t unpackedLength;
    uint32_t packedLength;  // bytes of packed bits after the tree
};

[[nodiscard]] Result layoutOf(const uint8_t* header, uint32_t size, PackedLayout* layout) {
    constexpr uint32_t before = PCHG_HEADER_LENGTH + PCHG_COMPRESSION_HEADER_LENGTH;
    if (size < before) return ERR_DAMAGED;
    const uint32_t treeLength = readBE32(header);
    const uint32_t unpackedLength = readBE32(header + 4);
    if (treeLength < 2 || treeLength % 2 != 0 || treeLength > size - before) return ERR_DAMAGED;
    const uint32_t packedLength = size - before - treeLength;
    // Every unpacked byte takes a bit at least; the unpacked changes follow a header in memory.
    if (uint64_t(unpackedLength) > 8 * uint64_t(packedLength) ||
        unpackedLength > uint32_t(INT32_MAX) - PCHG_HEADER_LENGTH)
        return ERR_DAMAGED;
    *layout = PackedLayout{treeLength, unpackedLength, packedLength};
    return SUCCESS;
}

[[nodiscard]] Result decode(const uint8_t* tree, uint32_t treeWords, const uint8_t* packed,
                            uint32_t packedLength, uint8_t* out, uint32_t outLength) {
    const int64_t root = int64_t(treeWords) - 1;
    const uint64_t bits = 8 * uint64_t(packedLength);
    int64_t node = root;
    uint32_t produced = 0;
    for (uint64_t bit = 0; produced < outLength; ++bit) {
        if (bit >= bits) return ERR_DAMAGED;  // the bits ran out
        ILBM_ASSERT(node >= 0 && node <= root);
        const bool one = ((packed[bit / 8] >> (7 - bit % 8)) & 1) != 0;
        if (one) {
            const int32_t word = treeWord(tree, node);
            if (word >= 0) {
                out[produced++] = uint8_t(word);
                node = root;
                continue;
            }
            node += word / 2;  // whole words back (a byte distance, rounded towards 0)
            if (node < 0) return ERR_DAMAGED;
            continue;
        }
        if (node == 0) return ERR_DAMAGED;
        --node;
        const int32_t word = treeWord(tree, node);
        if (word > 0 && (uint32_t(word) & LEAF_OF_ZERO_BRANCH) != 0) {
            out[produced++] = uint8_t(word);
            node = root;
        }
    }
    return SUCCESS;
}

}  // namespace

Result checkPackedPaletteChanges(const uint8_t* header, uint32_t size) {
    PackedLayout layout{};
    return layoutOf(header, size, &layout);
}

Result unpackPaletteChanges(const uint8_t* chunk, uint32_t size, uint8_t** unpacked,
                            uint32_t* unpackedSize) {
    PackedLayout layout{};
    FLT_TRY(layoutOf(chunk + PCHG_HEADER_LENGTH, size, &layout));
    const uint32_t total = PCHG_HEADER_LENGTH + layout.unpackedLength;  // checked above
    auto* out = static_cast<uint8_t*>(kernelAlloc(total));
    if (out == nullptr) return ERR_NO_MEMORY;
    std::memcpy(out, chunk, PCHG_HEADER_LENGTH);
    writeBE16(out, PCHG_STORED);
    const uint8_t* tree = chunk + PCHG_HEADER_LENGTH + PCHG_COMPRESSION_HEADER_LENGTH;
    const Result result =
        decode(tree, layout.treeLength / 2, tree + layout.treeLength, layout.packedLength,
               out + PCHG_HEADER_LENGTH, layout.unpackedLength);
    if (result != SUCCESS) {
        kernelFree(out);
        return result;
    }
    *unpacked = out;
    *unpackedSize = total;
    return SUCCESS;
}
