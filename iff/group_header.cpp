#include "iff/group_header.h"

#include "iff/byte_order.h"

GroupHeader decodeGroupHeader(const uint8_t* bytes) {
    GroupHeader header;
    header.identifier = readBE32(bytes + HEADER_ID_OFFSET);
    header.size = readBE32(bytes + HEADER_SIZE_OFFSET);
    header.type = readBE32(bytes + GROUP_TYPE_OFFSET);
    return header;
}

void encodeGroupHeader(const GroupHeader& header, uint8_t* bytes) {
    writeBE32(bytes + HEADER_ID_OFFSET, header.identifier);
    encodeSizeField(header.size, bytes + HEADER_SIZE_OFFSET);
    writeBE32(bytes + GROUP_TYPE_OFFSET, header.type);
}

void encodeSizeField(uint32_t size, uint8_t* bytes) { writeBE32(bytes, size); }
