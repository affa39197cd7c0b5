// The bytes of an IFF file: four-character identifiers, and the lengths and offsets of group
// and chunk headers, shared by the page reader, the writer and the multi-page editor.
#pragma once
#include <cstdint>

// A four-character identifier as a 32-bit number, first character most significant.
constexpr uint32_t fourCC(const char (&id)[5]) {
    return (uint32_t(uint8_t(id[0])) << 24) | (uint32_t(uint8_t(id[1])) << 16) |
           (uint32_t(uint8_t(id[2])) << 8) | uint32_t(uint8_t(id[3]));
}

constexpr uint32_t ID_FORM = fourCC("FORM");
constexpr uint32_t ID_CAT = fourCC("CAT ");
constexpr uint32_t ID_LIST = fourCC("LIST");

constexpr int32_t GROUP_HEADER_LENGTH = 12;  // identifier, size, type
constexpr int32_t CHUNK_HEADER_LENGTH = 8;   // identifier, size
constexpr int32_t GROUP_TYPE_LENGTH = 4;     // the type counts in the group's size

// Offsets inside group and chunk headers.
constexpr int32_t HEADER_ID_OFFSET = 0;
constexpr int32_t HEADER_SIZE_OFFSET = 4;
constexpr int32_t GROUP_TYPE_OFFSET = 8;
