// The outer "CAT " group: the header of a new multi-page file, and its size brought in line
// with the file length.
#include "container/cat_header.h"

#include "iff/byte_order.h"
#include "codec/checked_io.h"
#include "kernel/kernel_api.h"
#include "ilbm/ilbm_layout.h"

Result writeCatHeader(int32_t file) {
    int32_t position = 0;
    FLT_TRY(currentPosition(file, &position));
    uint8_t header[GROUP_HEADER_LENGTH];
    writeBE32(header + HEADER_ID_OFFSET, ID_CAT);
    writeBE32(header + HEADER_SIZE_OFFSET, 0);
    writeBE32(header + GROUP_TYPE_OFFSET, ID_ILBM);
    FLT_TRY(seekFile(file, 0, KERNEL_SEEK_SET));
    FLT_TRY(writeExactly(file, header, sizeof header));
    // Back where the caller was; a new, empty file goes on at its end, just after the header.
    return position != 0 ? seekFile(file, position, KERNEL_SEEK_SET)
                         : seekFile(file, 0, KERNEL_SEEK_END);
}

Result fixCatSize(int32_t file) {
    int32_t length = 0;
    FLT_TRY(seekFile(file, 0, KERNEL_SEEK_END, &length));
    if (length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;
    int64_t size = int64_t(length) - CHUNK_HEADER_LENGTH;  // all after the identifier and size
    if (size & 1) {
        FLT_TRY(writeExactly(file, "", 1));  // the pad byte, counted in the size
        ++size;
    }
    uint8_t bytes[4];
    writeBE32(bytes, uint32_t(size));
    FLT_TRY(seekFile(file, HEADER_SIZE_OFFSET, KERNEL_SEEK_SET));
    return writeExactly(file, bytes, sizeof bytes);
}
