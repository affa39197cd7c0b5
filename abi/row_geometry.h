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

// Plane rows are padded to whole 16-bit words, packed rows to whole 32-bit words.
static_assert(planeRowLengthFor(1) == 2 && planeRowLengthFor(16) == 2 && planeRowLengthFor(17) == 4,
              "plane rows of 16-bit words");
static_assert(packedRowLengthFor(1, 1) == 4 && packedRowLengthFor(33, 1) == 8 &&
                  packedRowLengthFor(5, 24) == 16,
              "packed rows of 32-bit words");

constexpr uint32_t imageSizeFor(int32_t packedRowLength, int32_t height) {
    return uint32_t(packedRowLength) * uint32_t(height);
}
