// Big-endian fields of the file, and the in-place header byte swap.
#pragma once
#include <cstdint>

// Reverses the bytes of every complete 4-byte group of `buffer`, in place; an incomplete
// last group stays as it is.
void swapLongs(void* buffer, int32_t length);

inline uint16_t readBE16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

inline uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void writeBE16(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

inline void writeBE32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

// After swapLongs, a header's fields are numbers in host order; these read them.
inline uint32_t hostWord(const uint8_t* header, int32_t offset) {
    uint32_t value;
    __builtin_memcpy(&value, header + offset, sizeof value);
    return value;
}
