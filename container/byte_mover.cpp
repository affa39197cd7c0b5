#include "container/byte_mover.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/debug_assert.h"

namespace {

// Where a copy stopped: the bytes copied in whole blocks, and the block that failed.
struct CopyStop {
    int32_t done = 0;        // bytes of the range copied in whole blocks
    int32_t blockAt = 0;     // offset in the range of the block that failed
    int32_t blockCount = 0;  // its length
    int32_t written = 0;     // its bytes that reached the destination
};

// Back to front when the destination overlaps the source from above, front to back otherwise.
bool backToFront(int32_t from, int32_t length, int32_t to) {
    return to > from && int64_t(to) < int64_t(from) + length;
}

Result copyRange(int32_t file, const MoveBlock& block, int32_t from, int32_t length, int32_t to,
                 CopyStop* stop) {
    ILBM_ASSERT(from >= 0 && to >= 0 && length >= 0);
    const bool backwards = backToFront(from, length, to);
    for (int32_t done = 0; done < length;) {
        const int32_t count = std::min(length - done, block.size);
        const int32_t at = backwards ? length - done - count : done;
        int32_t written = 0;
        const Result result = copyFileBlock(file, block, from + at, to + at, count, &written);
        if (result != SUCCESS) {
            *stop = CopyStop{done, at, count, written};
            return result;
        }
        done += count;
    }
    return SUCCESS;
}

// Extends the file at its end by `gap` zero bytes, written out, so that the room is taken on
// the disk before any byte of the file is overwritten. The end of the file is set after them
// last: a kernel that holds writes at a file's end back puts them into the file first, so that
// a failure of theirs is known here, as a write failure.
Result extendBy(int32_t file, const MoveBlock& block, int32_t length, int32_t gap) {
    const int32_t zeros = std::min(gap, block.size);
    std::memset(block.bytes, 0, size_t(zeros));
    FLT_TRY(seekTo(file, length));
    for (int32_t left = gap; left > 0;) {
        const int32_t count = std::min(left, zeros);
        FLT_TRY(writeExactly(file, block.bytes, count));
        left -= count;
    }
    return cutFileAt(file, int64_t(length) + gap);
}

}  // namespace

Result copyFileBlock(int32_t file, const MoveBlock& block, int32_t source, int32_t destination,
                     int32_t count, int32_t* written) {
    ILBM_ASSERT(count >= 0 && count <= block.size);
    int32_t none = 0;
    if (!written) written = &none;
    *written = 0;
    FLT_TRY(seekTo(file, source));
    FLT_TRY(readExactly(file, block.bytes, count));
    FLT_TRY(seekTo(file, destination));
    return writeExactly(file, block.bytes, count, written);
}

Result moveRange(int32_t file, const MoveBlock& block, int32_t from, int32_t length, int32_t to,
                 bool* restored, bool* touched) {
    bool wrote = false;
    if (!touched) touched = &wrote;
    *restored = true;
    *touched = false;
    if (from == to || length <= 0) return SUCCESS;
    CopyStop stop;
    const Result result = copyRange(file, block, from, length, to, &stop);
    if (result == SUCCESS) {
        *touched = true;
        return SUCCESS;
    }
    *touched = stop.done > 0 || stop.written > 0;
    const int64_t distance = to > from ? int64_t(to) - from : int64_t(from) - to;
    if (distance >= length) return result;  // the source was never written over

    // A partial write of the failing block may have reached its own source bytes (when the
    // distance is below a block); the block read is still here to put them back.
    bool back = stop.written == 0 || (seekTo(file, from + stop.blockAt) == SUCCESS &&
                                      writeExactly(file, block.bytes, stop.blockCount) == SUCCESS);
    if (back && stop.done > 0) {
        // The blocks copied lie at one end of the range: the front for a downward copy, the
        // back for an upward one.
        const int32_t at = backToFront(from, length, to) ? length - stop.done : 0;
        CopyStop again;
        back = copyRange(file, block, to + at, stop.done, from + at, &again) == SUCCESS;
    }
    *restored = back;
    return result;
}

namespace {

Result moveThrough(int32_t file, const MoveBlock& block, int32_t length, int32_t from, int32_t to,
                   bool* report) {
    const int32_t tail = length - from;
    if (to < from) {
        bool restored = true, touched = false;
        Result result = moveRange(file, block, from, tail, to, &restored, &touched);
        if (result == SUCCESS) {
            result = cutFileAt(file, int64_t(to) + tail);
            // The file still has its length: the tail goes back where it was, so that only the
            // bytes cut out are lost (whether that worked changes nothing of what is reported).
            if (result != SUCCESS) (void)moveRange(file, block, to, tail, from, &restored);
        }
        *report = result == SUCCESS || !touched;
        return result;
    }

    int32_t newLength = 0;
    if (!addPosition(length, to - from, &newLength)) return ERR_WRITE;  // beyond 32-bit positions
    Result result = extendBy(file, block, length, to - from);
    bool restored = true;
    if (result == SUCCESS) result = moveRange(file, block, from, tail, to, &restored);
    if (result != SUCCESS) *report = restored && cutFileAt(file, length) == SUCCESS;
    return result;
}

// What both moves check before a byte moves: the positions lie in the file, whose length goes
// to *length. *nothing is set when there is nothing to move.
[[nodiscard]] Result startMove(int32_t file, int32_t from, int32_t to, bool* report,
                               int32_t* length, bool* nothing) {
    ILBM_ASSERT(from >= 0 && to >= 0);
    *report = true;
    *nothing = from == to;
    if (*nothing) return SUCCESS;
    FLT_TRY(fileLength(file, length));
    return from < 0 || to < 0 || from > *length ? ERR_SEEK : SUCCESS;
}

}  // namespace

Result moveFileBytes(int32_t file, const MoveBlock& block, int32_t from, int32_t to,
                     bool* unchanged) {
    bool intact = true, nothing = false;
    bool* report = unchanged ? unchanged : &intact;
    int32_t length = 0;
    FLT_TRY(startMove(file, from, to, report, &length, &nothing));
    return nothing ? SUCCESS : moveThrough(file, block, length, from, to, report);
}

Result moveFileBytes(int32_t file, int32_t from, int32_t to, bool* unchanged) {
    bool intact = true, nothing = false;
    bool* report = unchanged ? unchanged : &intact;
    int32_t length = 0;
    FLT_TRY(startMove(file, from, to, report, &length, &nothing));
    if (nothing) return SUCCESS;
    // The one buffer of every step, the undo included: for the tail, or for the gap an upward
    // move opens when that is larger.
    const int64_t gap = to > from ? int64_t(to) - from : 0;
    MoveBlock block;
    takeMoveBlock(&block, std::max(int64_t(length) - from, gap));
    const Result result = moveThrough(file, block, length, from, to, report);
    releaseMoveBlock(&block);
    return result;
}
