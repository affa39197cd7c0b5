#include "container/byte_mover.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_math.h"
#include "codec/checked_io.h"

namespace {

// Front to back: every byte is read before the write position reaches it.
Result moveDown(int32_t file, uint8_t* block, int32_t length, int32_t from, int32_t to,
                bool* unchanged) {
    *unchanged = true;
    while (from < length) {
        const int32_t count = std::min(length - from, MOVE_BLOCK_SIZE);
        int32_t written = 0;
        const Result result = copyFileBlock(file, block, from, to, count, &written);
        if (written > 0) *unchanged = false;
        FLT_TRY(result);
        from += count;
        to += count;
    }
    return cutFileAt(file, to);
}

// Extends the file at its end by `gap` zero bytes, so that the space is taken before any byte
// of the file is overwritten.
Result extendBy(int32_t file, uint8_t* block, int32_t length, int32_t gap) {
    std::memset(block, 0, MOVE_BLOCK_SIZE);
    FLT_TRY(seekTo(file, length));
    while (gap > 0) {
        const int32_t count = std::min(gap, MOVE_BLOCK_SIZE);
        FLT_TRY(writeExactly(file, block, count));
        gap -= count;
    }
    return SUCCESS;
}

// Back to front, so that no byte is overwritten before it has been read. On a failure the
// part already moved is moved back down, which restores the file when the kernel lets it.
Result moveUp(int32_t file, uint8_t* block, int32_t length, int32_t from, int32_t to,
              bool* unchanged) {
    const int32_t gap = to - from;
    int32_t newLength = 0;
    if (!addPosition(length, gap, &newLength)) return ERR_WRITE;  // beyond 32-bit positions

    Result result = extendBy(file, block, length, gap);
    if (result != SUCCESS) {
        *unchanged = cutFileAt(file, length) == SUCCESS;
        return result;
    }

    int32_t moved = length;  // bytes from here to the old end already lie `gap` further on
    while (moved > from) {
        const int32_t count = std::min(moved - from, MOVE_BLOCK_SIZE);
        int32_t written = 0;
        result = copyFileBlock(file, block, moved - count, moved - count + gap, count, &written);
        if (result != SUCCESS) {
            // A partial write may have reached bytes of this block not yet moved (when the gap
            // is smaller than the block); the block read is still here to put them back.
            bool restored = written == 0 || (seekTo(file, moved - count) == SUCCESS &&
                                             writeExactly(file, block, count) == SUCCESS);
            bool down = false;
            restored =
                restored && moveDown(file, block, newLength, moved + gap, moved, &down) == SUCCESS;
            *unchanged = restored;
            return result;
        }
        moved -= count;
    }
    return SUCCESS;
}

}  // namespace

Result copyFileBlock(int32_t file, uint8_t* block, int32_t source, int32_t destination,
                     int32_t count, int32_t* written) {
    int32_t none = 0;
    if (!written) written = &none;
    *written = 0;
    FLT_TRY(seekTo(file, source));
    FLT_TRY(readExactly(file, block, count));
    FLT_TRY(seekTo(file, destination));
    return writeExactly(file, block, count, written);
}

Result moveFileBytes(int32_t file, int32_t from, int32_t to, bool* unchanged) {
    bool intact = true;
    bool* report = unchanged ? unchanged : &intact;
    *report = true;
    if (from == to) return SUCCESS;
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    if (from < 0 || to < 0 || from > length) return ERR_SEEK;
    uint8_t block[MOVE_BLOCK_SIZE];  // the one buffer of every step, the undo included
    return to < from ? moveDown(file, block, length, from, to, report)
                     : moveUp(file, block, length, from, to, report);
}
