// Removing one page from a multi-page file, in place.
#include "container/page_deletion.h"

#include "container/byte_mover.h"
#include "container/range_cut.h"
#include "codec/checked_io.h"
#include "container/cat_header.h"
#include "container/page_index.h"
#include "codec/group_header_io.h"
#include "ilbm/ilbm_layout.h"

namespace {

// The file must begin with a "CAT " header; the rest of it is not examined. *length gets the
// file's length.
Result checkMultiPage(int32_t file, int32_t* fileLengthOut) {
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    *fileLengthOut = length;
    if (length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;  // too short for any group
    GroupHeader outer;
    FLT_TRY(readGroupHeaderAt(file, 0, &outer));
    if (outer.identifier != ID_CAT) return ERR_BAD_FORMAT;
    if (!catSpansFile(outer, length)) return ERR_OUTER_GROUP_LENGTH;
    return SUCCESS;
}

}  // namespace

// Everything up to the cut only reads; the cut puts the file back as it was when it fails.
Result deletePage(int32_t file, int32_t number) {
    int32_t length = 0;
    FLT_TRY(checkMultiPage(file, &length));
    int32_t start = 0, end = 0;
    const int32_t pageCount = findPage(file, -1, &start, &end);
    // A file without pages, or one whose pages cannot be counted, has no page of that number.
    if (number < 1 || number > pageCount) return ERR_PAGE_OUT_OF_RANGE;
    if (pageCount == 1) return ERR_LAST_PAGE;
    if (number != pageCount) {
        const int32_t found = findPage(file, number, &start, &end);
        if (found < 1) return found;
    }
    // The cut moves everything from the page on, and copies the page itself.
    MoveBlock block;
    takeMoveBlock(&block, int64_t(length) - start);
    bool unchanged = true;
    const Result result = cutRange(file, block, start, end + 1, &unchanged);
    releaseMoveBlock(&block);
    return result;
}
