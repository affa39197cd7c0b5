// A pixel's shape as the bitmap header holds it: width to height, one byte each.
#pragma once
#include <cstdint>

namespace host {

// The largest member of an aspect, one byte of the bitmap header.
constexpr int32_t ASPECT_MEMBER_LIMIT = 255;

// The pair of 1 to 255 each that stands for the ratio `width` : `height` (both above 0): the
// ratio itself in lowest terms when that fits, else the nearest ratio whose members fit (of
// those equally near, the one in the smallest terms). False when a member is 0.
bool aspectForRatio(uint64_t width, uint64_t height, int32_t* xAspect, int32_t* yAspect);

}  // namespace host
