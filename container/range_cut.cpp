#include "container/range_cut.h"

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "codec/group_header_io.h"
#include "container/byte_mover.h"

namespace {

struct Cut {
    int32_t start, end;  // the range cut out
    int32_t length;      // the file's length before the cut
    uint32_t oldSize;    // the outer size field as found
    int32_t newLength() const { return length - (end - start); }
};

// The last step: the outer size for the new length, then the new end of the file. Until the end
// moves the file still holds everything; a failure here puts the old size back.
Result commit(int32_t file, const Cut& cut) {
    Result result = writeSizeFieldAt(file, 0, uint32_t(cut.newLength() - CHUNK_HEADER_LENGTH));
    if (result == SUCCESS) result = cutFileAt(file, cut.newLength());
    return result;
}

// Puts the bytes cut out back from their copy at the old end of the file and drops the copy.
bool restoreFromCopy(int32_t file, const MoveBlock& block, const Cut& cut) {
    bool restored = false;
    return moveRange(file, block, cut.length, cut.end - cut.start, cut.start, &restored) ==
               SUCCESS &&
           cutFileAt(file, cut.length) == SUCCESS;
}

}  // namespace

Result cutRange(int32_t file, const MoveBlock& block, int32_t start, int32_t end, bool* unchanged) {
    *unchanged = true;
    Cut cut{start, end, 0, 0};
    FLT_TRY(fileLength(file, &cut.length));
    ILBM_ASSERT(start >= GROUP_HEADER_LENGTH && start <= end && end <= cut.length);
    if (start == end) return SUCCESS;
    GroupHeader outer;
    FLT_TRY(readGroupHeaderAt(file, 0, &outer));
    cut.oldSize = outer.size;
    auto putBackSize = [&] { return writeSizeFieldAt(file, 0, cut.oldSize) == SUCCESS; };

    const int32_t tail = cut.length - end;
    if (tail == 0) {
        const Result result = commit(file, cut);
        if (result != SUCCESS) *unchanged = putBackSize();
        return result;
    }

    // The copy of the range, at the end of the file.
    const int32_t length = end - start;
    int32_t copyEnd = 0;
    if (!addPosition(cut.length, length, &copyEnd)) return ERR_WRITE;  // beyond 32-bit positions
    bool restored = true;
    Result result = moveRange(file, block, start, length, cut.length, &restored);
    // The end of the file set after the copy: a kernel that holds writes at a file's end back
    // puts them into the file first, so that a failure of theirs is known (as a write failure)
    // before any byte of the range is overwritten.
    if (result == SUCCESS) result = cutFileAt(file, copyEnd);
    if (result != SUCCESS) {
        *unchanged = cutFileAt(file, cut.length) == SUCCESS;
        return result;
    }

    // The rest down over the range; on a failure the move has put its bytes back already.
    result = moveRange(file, block, end, tail, start, &restored);
    if (result != SUCCESS) {
        *unchanged = restored && restoreFromCopy(file, block, cut);
        return result;
    }

    result = commit(file, cut);
    if (result != SUCCESS) {
        *unchanged = putBackSize() &&
                     moveRange(file, block, start, tail, end, &restored) == SUCCESS &&
                     restoreFromCopy(file, block, cut);
    }
    return result;
}
