// The outer "CAT " group: the header of a new multi-page file, and its size brought in line
// with the file length.
#include "container/cat_header.h"

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/group_header_io.h"
#include "ilbm/ilbm_layout.h"
#include "abi/kernel_imports.h"

bool catSpansFile(const GroupHeader& outer, int32_t length) {
    return paddedSize(outer.size) + CHUNK_HEADER_LENGTH == int64_t(length);
}

Result writeCatHeader(int32_t file) {
    int32_t position = 0;
    FLT_TRY(currentPosition(file, &position));
    GroupHeader outer;
    outer.identifier = ID_CAT;
    outer.size = 0;
    outer.type = ID_ILBM;
    uint8_t header[GROUP_HEADER_LENGTH];
    encodeGroupHeader(outer, header);
    FLT_TRY(seekTo(file, 0));
    FLT_TRY(writeExactly(file, header, sizeof header));
    // Back where the caller was; a new, empty file goes on at its end, just after the header.
    return position != 0 ? seekTo(file, position) : seekFile(file, 0, KERNEL_SEEK_END);
}

Result fixCatSize(int32_t file) {
    int32_t length = 0;
    FLT_TRY(fileLength(file, &length));
    if (length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;
    int64_t size = int64_t(length) - CHUNK_HEADER_LENGTH;  // all after the identifier and size
    if (size & 1) {
        FLT_TRY(writeExactly(file, "", 1));  // the pad byte, counted in the size
        ++size;
    }
    return writeSizeFieldAt(file, 0, uint32_t(size));
}
