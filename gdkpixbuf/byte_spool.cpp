#include "gdkpixbuf/byte_spool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ByteSpool::~ByteSpool() {
    for (size_t i = 0; i < blockCount_; ++i) std::free(blocks_[i]);
    std::free(blocks_);
}

bool ByteSpool::append(const uint8_t* data, size_t count) {
    if (count == 0) return true;
    if (count > size_t(MAX_LENGTH - length_)) return false;
    const size_t end = size_t(length_) + count;
    const size_t blocksNeeded = (end + BLOCK_SIZE - 1) / BLOCK_SIZE;
    if (blocksNeeded > blockCapacity_) {
        const size_t capacity = std::max(blocksNeeded, blockCapacity_ * 2);
        auto* grown = static_cast<uint8_t**>(std::realloc(blocks_, capacity * sizeof(uint8_t*)));
        if (grown == nullptr) return false;
        blocks_ = grown;
        blockCapacity_ = capacity;
    }
    const size_t blocksBefore = blockCount_;
    while (blockCount_ < blocksNeeded) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(BLOCK_SIZE));
        if (block == nullptr) {
            // Back to the spool as it was.
            while (blockCount_ > blocksBefore) std::free(blocks_[--blockCount_]);
            return false;
        }
        blocks_[blockCount_++] = block;
    }
    size_t at = size_t(length_);
    while (count > 0) {
        const size_t offset = at % BLOCK_SIZE;
        const size_t piece = std::min(count, BLOCK_SIZE - offset);
        std::memcpy(blocks_[at / BLOCK_SIZE] + offset, data, piece);
        data += piece;
        at += piece;
        count -= piece;
    }
    length_ = int64_t(at);
    return true;
}

void ByteSpool::copyOut(int64_t position, uint8_t* out, size_t count) const {
    size_t at = size_t(position);
    while (count > 0) {
        const size_t offset = at % BLOCK_SIZE;
        const size_t piece = std::min(count, BLOCK_SIZE - offset);
        std::memcpy(out, blocks_[at / BLOCK_SIZE] + offset, piece);
        out += piece;
        at += piece;
        count -= piece;
    }
}
