// Removing one page from a multi-page file, in place.
#include "container/page_deletion.h"

#include "container/byte_mover.h"
#include "codec/checked_io.h"
#include "container/page_index.h"
#include "codec/group_header_io.h"
#include "ilbm/ilbm_layout.h"

namespace {

// The file must begin with a "CAT " header; the rest of it is not examined. *outerSize gets
// the outer size field as it stands.
Result checkMultiPage(int32_t file, uint32_t* outerSize) {
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    if (length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;  // too short for any group
    GroupHeader outer;
    FLT_TRY(readGroupHeaderAt(file, 0, &outer));
    if (outer.identifier != ID_CAT) return ERR_BAD_FORMAT;
    *outerSize = outer.size;
    return SUCCESS;
}

Result writeOuterSize(int32_t file, uint32_t size) { return writeSizeFieldAt(file, 0, size); }

}  // namespace

// Everything up to the first write only reads; a failure there leaves the file as it was.
Result deletePage(int32_t file, int32_t number) {
    uint32_t oldSize = 0;
    FLT_TRY(checkMultiPage(file, &oldSize));
    int32_t start = 0, end = 0;
    const int32_t pageCount = findPage(file, -1, &start, &end);
    // A file without pages, or one whose pages cannot be counted, has no page of that number.
    if (number < 1 || number > pageCount) return ERR_PAGE_OUT_OF_RANGE;
    if (pageCount == 1) return ERR_LAST_PAGE;
    if (number != pageCount) {
        const int32_t found = findPage(file, number, &start, &end);
        if (found < 1) return found;
    }
    // The items the page index walked fill the file exactly and all have even lengths, so the
    // length after the cut is known and even: the outer size is set to it first, and once the
    // page is cut out nothing is left that can fail. Until the move writes, the old size can
    // be put back.
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    const int32_t newLength = length - (end + 1 - start);
    Result result = writeOuterSize(file, uint32_t(newLength - CHUNK_HEADER_LENGTH));
    bool unchanged = true;
    if (result == SUCCESS) result = moveFileBytes(file, end + 1, start, &unchanged);
    if (result != SUCCESS && unchanged) (void)writeOuterSize(file, oldSize);
    return result;
}
