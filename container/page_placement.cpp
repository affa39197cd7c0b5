#include "container/page_placement.h"

#include <algorithm>

#include "container/byte_mover.h"
#include "codec/checked_io.h"
#include "container/page_index.h"
#include "container/range_cut.h"

namespace {

// Where everything lies before the first byte moves.
struct Placement {
    int32_t newStart = 0, newLength = 0;  // the appended page, the file's last item
    bool insert = false;                  // move the new page to insertAt
    int32_t insertAt = 0;
    bool cut = false;  // then cut out [cutStart, cutEnd)
    int32_t cutStart = 0, cutEnd = 0;
};

// A page's start, or its failure.
Result pageStart(int32_t file, int32_t number, int32_t* start) {
    int32_t end = 0;
    const int32_t found = findPage(file, number, start, &end);
    return found >= 1 ? SUCCESS : found;
}

// The look-ups after the new page is known. Page numbers compare as unsigned: every number
// from the page count up means the end of the file. pageCount includes the new page.
//
// A replace puts the new page in first, directly before the page that followed the target,
// and cuts the target out last, keeping a copy of it until the cut is complete (cutRange), so
// that every step can be undone in reverse order. The pages end up as if the target had been
// cut out and the new page inserted in its place.
Result planMoves(int32_t file, bool replace, uint32_t number, int32_t pageCount, Placement* plan) {
    const auto lastOld = uint32_t(pageCount - 1);
    if (!replace) {
        const uint32_t before = std::max(number, 1u);
        if (before > lastOld) return SUCCESS;  // the new page stays last
        plan->insert = true;
        return pageStart(file, int32_t(before), &plan->insertAt);
    }
    if (pageCount == 1) return SUCCESS;  // the new page is the only page
    const uint32_t target = std::max(std::min(number, lastOld), 1u);
    int32_t targetEnd = 0;
    const int32_t found = findPage(file, int32_t(target), &plan->cutStart, &targetEnd);
    if (found < 1) return found;
    plan->cut = true;
    plan->cutEnd = targetEnd + 1;
    // The new page takes the place directly before the page that followed the target; when
    // that is the new page itself, cutting the target out is all there is to do.
    if (target == lastOld) return SUCCESS;
    plan->insert = true;
    return pageStart(file, int32_t(target + 1), &plan->insertAt);
}

// After the upward move of an insert everything from the insert position still lies, whole,
// `newLength` further on: moving it back down restores the layout after the append (with the
// second copy of the new page at the end, when it was already made and not yet cut off).
bool undoInsert(int32_t file, const MoveBlock& buffer, const Placement& plan) {
    return moveFileBytes(file, buffer, plan.insertAt + plan.newLength, plan.insertAt) == SUCCESS;
}

// Puts the new page in front of the insert position: everything from there moves up by the
// page's length, the page is copied into the gap, and its copy at the end is cut off. On a
// failure *restored tells whether the file was brought back to its layout before the call.
Result insertNewPage(int32_t file, const MoveBlock& buffer, const Placement& plan, bool* restored) {
    const int32_t shifted = plan.insertAt + plan.newLength;
    FLT_TRY(moveFileBytes(file, buffer, plan.insertAt, shifted, restored));
    bool ignored = true;  // the page's source, at the end, is never written over
    Result result = moveRange(file, buffer, plan.newStart + plan.newLength, plan.newLength,
                              plan.insertAt, &ignored);
    // The second copy of the new page at the end goes: the file has its length before the move.
    if (result == SUCCESS) result = cutFileAt(file, plan.newStart + plan.newLength);
    if (result != SUCCESS) *restored = undoInsert(file, buffer, plan);
    return result;
}

// Runs the moves of the plan. On a failure *restored tells whether the file is back as it was
// right after the append.
Result runMoves(int32_t file, const Placement& plan, bool* restored) {
    // One block for every move, for the bytes from the first that moves to the end of the file.
    const int32_t first =
        plan.insert && (!plan.cut || plan.insertAt < plan.cutStart) ? plan.insertAt : plan.cutStart;
    MoveBlock buffer;
    takeMoveBlock(&buffer, int64_t(plan.newStart) + plan.newLength - first);
    Result result = SUCCESS;
    if (plan.insert) result = insertNewPage(file, buffer, plan, restored);
    if (result == SUCCESS && plan.cut) {
        result = cutRange(file, buffer, plan.cutStart, plan.cutEnd, restored);
        if (result != SUCCESS && *restored && plan.insert)
            *restored = undoInsert(file, buffer, plan);
    }
    releaseMoveBlock(&buffer);
    return result;
}

}  // namespace

Result placeSavedPage(int32_t file, const FltSaveRequest* request, Result resultSoFar,
                      bool* restored) {
    bool ignored = true;
    if (!restored) restored = &ignored;
    *restored = true;
    if (resultSoFar != SUCCESS || (request->flags & SAVE_FLAG_NO_PLACEMENT) ||
        !(request->pageFlags & (PAGE_REPLACE | PAGE_INSERT)) || request->format == FORMAT_ILBM)
        return resultSoFar;

    Placement plan;
    int32_t newEnd = 0;
    const int32_t pageCount = findPage(file, -1, &plan.newStart, &newEnd);
    if (pageCount < 1) return pageCount;
    plan.newLength = newEnd - plan.newStart + 1;

    const bool replace = (request->pageFlags & PAGE_REPLACE) != 0;
    Result result = planMoves(file, replace, request->pageNumber, pageCount, &plan);
    if (result == SUCCESS && (plan.insert || plan.cut)) result = runMoves(file, plan, restored);
    // Back to the file before the save: its old items, without the appended page.
    if (result != SUCCESS && *restored) *restored = cutFileAt(file, plan.newStart) == SUCCESS;
    return result;
}
