#include "gdkpixbuf/byte_spool.h"

#include <algorithm>
#include <cassert>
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

bool ByteSpool::holds(int64_t position, int64_t count) const {
    if (position < 0 || count < 0 || count > length_ - position) return false;
    if (count == 0) return true;
    const size_t last = size_t(position + count - 1) / BLOCK_SIZE;
    for (size_t block = size_t(position) / BLOCK_SIZE; block <= last; ++block)
        if (blocks_[block] == nullptr) return false;
    return true;
}

void ByteSpool::copyOut(int64_t position, uint8_t* out, size_t count) const {
    assert(holds(position, int64_t(count)));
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

void ByteSpool::discard(int64_t from, int64_t to) {
    if (from < 0) from = 0;
    if (to > length_) to = length_;
    if (from >= to) return;
    const size_t first = (size_t(from) + BLOCK_SIZE - 1) / BLOCK_SIZE;
    const size_t end = size_t(to) / BLOCK_SIZE;  // blocks [first, end) lie wholly inside
    for (size_t block = first; block < end; ++block) {
        if (blocks_[block] == nullptr) continue;
        std::free(blocks_[block]);
        blocks_[block] = nullptr;
    }
}
