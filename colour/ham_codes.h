// What a hold-and-modify value shows, as the module's reader decodes it: the two highest of the
// value's bits are the control (0 a base colour, 1 modify blue, 2 modify red, 3 modify green);
// a modify puts the data bits in the high bits of that component of the pixel to the left and
// keeps its low bits. Every row starts from black.
#pragma once
#include <cstdint>

#include "colour/colour_engine.h"

namespace ilbmcolour {

enum HamControlCode : uint32_t {
    HAM_CODE_BASE = 0,
    HAM_CODE_BLUE = 1,
    HAM_CODE_RED = 2,
    HAM_CODE_GREEN = 3,
};

struct HamLayout {
    int32_t dataBits;  // 4 for HAM6, 6 for HAM8

    int32_t baseCount() const { return 1 << dataBits; }
    int32_t planes() const { return dataBits + 2; }
    int32_t shift() const { return 8 - dataBits; }  // of the data bits in a component
    uint32_t keptMask() const { return (1u << shift()) - 1; }
    uint8_t code(uint32_t control, uint32_t data) const {
        return uint8_t(control << dataBits | data);
    }
};

// The pixel `code` shows after `left`; a base colour past `baseCount` shows black.
inline Rgb applyHamCode(Rgb left, uint8_t code, const Rgb* base, int32_t baseCount,
                        HamLayout layout) {
    const uint32_t data = code & ((1u << layout.dataBits) - 1);
    const auto modify = [&](uint8_t component) {
        return uint8_t(data << layout.shift() | (component & layout.keptMask()));
    };
    switch (uint32_t(code) >> layout.dataBits) {
        case HAM_CODE_BASE:
            return int32_t(data) < baseCount ? base[data] : Rgb{0, 0, 0};
        case HAM_CODE_BLUE:
            return Rgb{left.r, left.g, modify(left.b)};
        case HAM_CODE_RED:
            return Rgb{modify(left.r), left.g, left.b};
        default:
            return Rgb{left.r, modify(left.g), left.b};
    }
}

inline void decodeHamLine(const uint8_t* codes, int32_t width, const Rgb* base, int32_t baseCount,
                          HamLayout layout, Rgb* out) {
    Rgb pixel{0, 0, 0};
    for (int32_t x = 0; x < width; ++x) {
        pixel = applyHamCode(pixel, codes[x], base, baseCount, layout);
        out[x] = pixel;
    }
}

}  // namespace ilbmcolour
