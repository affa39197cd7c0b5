// fltDeletePage: removes one page from a multi-page file, in place.
#include "container/byte_mover.h"
#include "container/cat_header.h"
#include "container/exact_io.h"
#include "container/page_index.h"
#include "filter/flt_exports.h"
#include "ilbm/byte_order.h"
#include "ilbm/iff_layout.h"

namespace {

// The file must begin with "CAT "; the rest of its header is not examined.
Result checkMultiPage(int32_t file) {
    FLT_TRY(seekTo(file, 0));
    uint8_t header[GROUP_HEADER_LENGTH] = {};
    const int32_t got = kernelRead(file, header, GROUP_HEADER_LENGTH);
    if (got < 0) return ERR_READ;
    swapLongs(header, GROUP_HEADER_LENGTH);
    if (got < 4 || hostWord(header, HEADER_ID_OFFSET) != ID_CAT) return ERR_BAD_FORMAT;
    return SUCCESS;
}

// Everything up to the move only reads; a failure there leaves the file as it was.
Result deletePage(int32_t file, int32_t number) {
    FLT_TRY(checkMultiPage(file));
    int32_t start = 0, end = 0;
    const int32_t pageCount = findPage(file, -1, &start, &end);
    // A file without pages, or one whose pages cannot be counted, has no page of that number.
    if (number < 1 || number > pageCount) return ERR_PAGE_OUT_OF_RANGE;
    if (pageCount == 1) return ERR_LAST_PAGE;
    if (number != pageCount) {
        const int32_t found = findPage(file, number, &start, &end);
        if (found < 1) return found;
    }
    FLT_TRY(moveFileBytes(file, end + 1, start));
    return fixCatSize(file);
}

}  // namespace

extern "C" FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return ERR_NO_FILE_NAME;
    const int32_t file = kernelOpen(request->fileName, KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE,
                                    KERNEL_PERMIT_WRITE);
    if (file < 0) return ERR_OPEN_FOR_WRITE;
    const Result result = deletePage(file, request->pageNumber);
    kernelClose(file);
    return result;
}
