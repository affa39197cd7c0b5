// Removing one page from a multi-page file, in place.
#include "container/page_deletion.h"

#include "container/byte_mover.h"
#include "codec/checked_io.h"
#include "kernel/kernel_api.h"
#include "container/page_index.h"
#include "iff/byte_order.h"
#include "ilbm/ilbm_layout.h"

namespace {

// The file must begin with "CAT "; the rest of its header is not examined. *outerSize gets the
// outer size field as it stands.
Result checkMultiPage(int32_t file, uint32_t* outerSize) {
    FLT_TRY(seekTo(file, 0));
    uint8_t header[GROUP_HEADER_LENGTH] = {};
    const int32_t got = kernelRead(file, header, GROUP_HEADER_LENGTH);
    if (got < 0) return ERR_READ;
    swapLongs(header, GROUP_HEADER_LENGTH);
    if (got < 4 || hostWord(header, HEADER_ID_OFFSET) != ID_CAT) return ERR_BAD_FORMAT;
    *outerSize = hostWord(header, HEADER_SIZE_OFFSET);
    return SUCCESS;
}

Result writeOuterSize(int32_t file, uint32_t size) {
    uint8_t field[4];
    writeBE32(field, size);
    FLT_TRY(seekTo(file, HEADER_SIZE_OFFSET));
    return writeExactly(file, field, sizeof field);
}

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
