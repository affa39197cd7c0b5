// The control code of a hold-and-modify pixel value (its two highest bits): a base colour, or
// which component of the pixel to the left the data bits modify.
#pragma once
#include <cstdint>

enum HamControl : uint32_t {
    HAM_BASE_COLOR = 0,
    HAM_MODIFY_BLUE = 1,
    HAM_MODIFY_RED = 2,
    HAM_MODIFY_GREEN = 3,
};
