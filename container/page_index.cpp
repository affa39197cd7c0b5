#include "container/page_index.h"

#include "codec/checked_math.h"
#include "codec/checked_io.h"
#include "codec/group_header_io.h"
#include "ilbm/ilbm_layout.h"

// Items are walked by their headers alone: each header is read at a position computed from
// the previous item's padded size and checked against the file's length, so a malformed item
// ends the walk instead of sending it backwards, past the end, or into stale bytes.
int32_t findPage(int32_t file, int32_t pageNumber, int32_t* start, int32_t* end) {
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    if (pageNumber == 0) pageNumber = 1;

    int32_t count = 0;
    int32_t position = GROUP_HEADER_LENGTH;  // the first item after the outer group header
    while (count != pageNumber) {
        const int32_t remaining = length - position;
        if (remaining == 0) break;
        if (remaining < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;

        GroupHeader header;
        FLT_TRY(readGroupHeaderAt(file, position, &header));
        const uint32_t size = header.size;

        // Every item is read as a group header, so its size must at least cover a type.
        if (size < uint32_t(GROUP_TYPE_LENGTH)) return ERR_BAD_FORMAT;
        int32_t next = 0;
        if (!addPosition(int64_t(position) + CHUNK_HEADER_LENGTH, paddedSize(size), &next) ||
            next > length)
            return ERR_BAD_FORMAT;

        if (header.identifier == ID_FORM && header.type == ID_ILBM) {
            ++count;
            *start = position;
            *end = next - 1;
        }
        position = next;
    }
    return count;
}
