// The one home of checked arithmetic. Sizes and positions read from a file are unsigned 32-bit;
// positions are computed in 64 bits and compared with the limits before they are used, so no
// step goes backwards or wraps.
#pragma once
#include <cstdint>

// Rounds an IFF size up to even (the pad byte), without wrapping: 0xFFFFFFFF becomes 2^32.
constexpr int64_t paddedSize(uint32_t size) { return int64_t(size) + (size & 1u); }

// a + b in 64 bits; true when the sum fits a non-negative 32-bit file position.
constexpr bool addPosition(int64_t a, int64_t b, int32_t* out) {
    const int64_t sum = a + b;
    if (sum < 0 || sum > INT32_MAX) return false;
    *out = int32_t(sum);
    return true;
}

// a * b for sizes; true when the product fits `limit`.
constexpr bool mulSize(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
    if (a != 0 && b > limit / a) return false;
    *out = a * b;
    return true;
}

// a + b for sizes; true when the sum fits `limit`.
constexpr bool addSize(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
    if (b > limit || a > limit - b) return false;
    *out = a + b;
    return true;
}
