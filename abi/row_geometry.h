// Row lengths used by reader, writer and drivers alike.
#pragma once
#include <cstdint>

// Bytes of one bit-plane row: one bit per pixel, padded to a 16-bit boundary.
constexpr int32_t planeRowLengthFor(int32_t width) {
    return int32_t(2 * ((int64_t(uint32_t(width)) + 15) / 16));
}

// Bytes of one packed pixel row: a whole number of 32-bit words, in unsigned 32-bit arithmetic.
constexpr int32_t packedRowLengthFor(int32_t width, int32_t bitsPerPixel) {
    return int32_t(((uint32_t(width) * uint32_t(bitsPerPixel) + 31u) / 8u) & ~3u);
}

constexpr uint32_t imageSizeFor(int32_t packedRowLength, int32_t height) {
    return uint32_t(packedRowLength) * uint32_t(height);
}
