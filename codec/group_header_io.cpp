#include "codec/group_header_io.h"

#include "codec/checked_io.h"

Result readGroupHeaderAt(int32_t file, int64_t position, GroupHeader* header) {
    uint8_t bytes[GROUP_HEADER_LENGTH];
    FLT_TRY(seekTo(file, position));
    FLT_TRY(readExactly(file, bytes, GROUP_HEADER_LENGTH));
    *header = decodeGroupHeader(bytes);
    return SUCCESS;
}

Result writeSizeFieldAt(int32_t file, int64_t headerPosition, uint32_t size) {
    uint8_t bytes[4];
    encodeSizeField(size, bytes);
    FLT_TRY(seekTo(file, headerPosition + HEADER_SIZE_OFFSET));
    return writeExactly(file, bytes, sizeof bytes);
}
