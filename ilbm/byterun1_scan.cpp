// The portable versions of the ByteRun1 packer's two scans: where the next three equal bytes
// begin, and how long a run of equal bytes is. Eight bytes at a time in 64-bit words.
#include <cstring>

#include "ilbm/vector_kernels.h"

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LITTLE_ENDIAN_WORDS 1  // byte 0 of a loaded word is its least significant
#else
#define LITTLE_ENDIAN_WORDS 0
#endif

uint64_t load64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The top bit of every zero byte of `value` set (and possibly of some bytes above the lowest
// zero byte); 0 when no byte is zero.
uint64_t zeroBytes(uint64_t value) {
    return (value - 0x0101010101010101ull) & ~value & 0x8080808080808080ull;
}

}  // namespace

uint32_t runLengthPortable(const uint8_t* source, uint32_t limit) {
    const uint8_t value = source[0];
    const uint64_t pattern = 0x0101010101010101ull * value;
    uint32_t length = 1;
    while (length + 8 <= limit) {
        const uint64_t differ = load64(source + length) ^ pattern;
#if LITTLE_ENDIAN_WORDS
        // The lowest non-zero byte of the difference is the first byte of another value.
        if (differ != 0) return length + uint32_t(__builtin_ctzll(differ)) / 8;
#else
        if (differ != 0) break;
#endif
        length += 8;
    }
    while (length < limit && source[length] == value) ++length;
    return length;
}

uint32_t findThreeEqualPortable(const uint8_t* source, uint32_t from, uint32_t end) {
    uint32_t i = from;
    // Eight candidates at a time: a zero byte in (bytes i.. XOR bytes i+1..) OR (bytes i+1..
    // XOR bytes i+2..) marks three equal bytes.
    while (i + 10 <= end) {
        const uint64_t next = load64(source + i + 1);
        const uint64_t zeros =
            zeroBytes((load64(source + i) ^ next) | (next ^ load64(source + i + 2)));
#if LITTLE_ENDIAN_WORDS
        // The lowest flag marks the first zero byte exactly.
        if (zeros != 0) return i + uint32_t(__builtin_ctzll(zeros)) / 8;
#else
        if (zeros != 0) break;
#endif
        i += 8;
    }
    for (; i + 2 < end; ++i)
        if (source[i] == source[i + 1] && source[i + 1] == source[i + 2]) return i;
    return end;
}
