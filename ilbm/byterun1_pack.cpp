#include "ilbm/byterun1_pack.h"

#include <cstring>

#include "ilbm/ilbm_layout.h"

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LITTLE_ENDIAN_WORDS 1  // byte 0 of a loaded word is its least significant
#else
#define LITTLE_ENDIAN_WORDS 0
#endif

constexpr uint32_t SHORT_COPY = 16;
constexpr uint32_t MAX_RUN = BYTERUN1_MAX_GROUP;        // bytes of one replicate run
constexpr uint32_t MAX_LITERAL = BYTERUN1_MAX_GROUP - 1;  // usual limit of a literal group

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

// Number of bytes equal to source[0] from source[0] on, at most `limit`.
uint32_t runLength(const uint8_t* source, uint32_t limit) {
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

// First m in [from, last] with source[m] == source[m + 1], or last + 1 when there is none.
// Both source[last] and source[last + 1] must be readable.
uint32_t findEqualPair(const uint8_t* source, uint32_t from, uint32_t last) {
    uint32_t m = from;
    // Eight candidate pairs at a time: a zero byte in (bytes m.. XOR bytes m+1..) is a pair.
    while (m + 8 <= last + 1) {
        const uint64_t zeros = zeroBytes(load64(source + m) ^ load64(source + m + 1));
#if LITTLE_ENDIAN_WORDS
        // The lowest flag marks the first zero byte exactly (only bytes above it may be flagged
        // wrongly).
        if (zeros != 0) return m + uint32_t(__builtin_ctzll(zeros)) / 8;
#else
        if (zeros != 0) break;
#endif
        m += 8;
    }
    while (m <= last && source[m] != source[m + 1]) ++m;
    return m;
}

}  // namespace

uint32_t packByteRun1(const uint8_t* source, uint32_t length, uint8_t* out) {
    uint8_t* const outStart = out;
    uint32_t p = 0;
    // Far from the end of the stream nothing but the group limits cuts a group, and a short
    // literal group's block copy stays inside the source and inside the pack buffer (2n + 5
    // bytes, while the output so far is at most 2p + 1), so the tests of the end are left out.
    constexpr uint32_t FAST_ZONE = 2 * BYTERUN1_MAX_GROUP + SHORT_COPY;
    while (length >= FAST_ZONE && p <= length - FAST_ZONE) {
        if (source[p] == source[p + 1]) {
            const uint32_t k = runLength(source + p, MAX_RUN);
            *out++ = uint8_t(1 - int32_t(k));
            *out++ = source[p];
            p += k;
            continue;
        }
        const uint32_t last = p + MAX_LITERAL;
        const uint32_t m = findEqualPair(source, p + 1, last);
        const uint32_t k = m <= last ? m - p : MAX_LITERAL;
        *out++ = uint8_t(k - 1);
        if (k <= SHORT_COPY)
            std::memcpy(out, source + p, SHORT_COPY);
        else
            std::memcpy(out, source + p, k);
        out += k;
        p += k;
    }
    while (length >= 2 && p <= length - 2) {
        if (source[p] == source[p + 1]) {
            const uint32_t limit = length - p < MAX_RUN ? length - p : MAX_RUN;
            const uint32_t k = runLength(source + p, limit);
            *out++ = uint8_t(1 - int32_t(k));
            *out++ = source[p];
            p += k;
            continue;
        }
        // A literal group. Only pairs lying wholly before the last byte count (m + 1 <= n - 2),
        // and none further than MAX_LITERAL on matters: the group is cut there anyway.
        const uint32_t remaining = length - p;
        uint32_t k;
        const bool pairPossible = remaining >= 4;  // a pair at m >= p + 1 with m <= n - 3
        uint32_t m = 0;
        bool found = false;
        if (pairPossible) {
            const uint32_t last = length - 3 < p + MAX_LITERAL ? length - 3 : p + MAX_LITERAL;
            m = findEqualPair(source, p + 1, last);
            found = m <= last;
        }
        if (found) {
            k = m - p;
        } else if (remaining <= BYTERUN1_MAX_GROUP) {
            k = remaining;
        } else if (remaining == BYTERUN1_MAX_GROUP + 1) {
            k = BYTERUN1_MAX_GROUP;
        } else {
            k = MAX_LITERAL;
        }
        *out++ = uint8_t(k - 1);
        // A short group is copied as one 16-byte block where the source reaches that far and the
        // pack buffer has room (the bytes beyond the group are overwritten by what follows).
        if (k <= SHORT_COPY && p + SHORT_COPY <= length &&
            uint32_t(out - outStart) + SHORT_COPY <= packBufferSizeFor(length))
            std::memcpy(out, source + p, SHORT_COPY);
        else
            std::memcpy(out, source + p, k);
        out += k;
        p += k;
    }
    if (p + 1 == length) {
        *out++ = 0;
        *out++ = source[p];
    }
    return uint32_t(out - outStart);
}
