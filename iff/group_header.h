// The 12-byte header of an IFF group (identifier, size, type) and the 4-byte size field that
// groups and chunks share: the one place that knows how their bytes are laid out.
#pragma once
#include <cstdint>

#include "iff/iff_layout.h"

struct GroupHeader {
    uint32_t identifier = 0;
    uint32_t size = 0;  // the bytes after the size field, the type included, a pad byte not
    uint32_t type = 0;
};

// The header as it stands in the file's first GROUP_HEADER_LENGTH bytes at `bytes`.
GroupHeader decodeGroupHeader(const uint8_t* bytes);
// The GROUP_HEADER_LENGTH bytes of `header`, in file order.
void encodeGroupHeader(const GroupHeader& header, uint8_t* bytes);
// The 4 bytes of a size field holding `size`.
void encodeSizeField(uint32_t size, uint8_t* bytes);
