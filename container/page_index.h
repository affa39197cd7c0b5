// Locates pages in a multi-page file.
#pragma once
#include <cstdint>

#include "filter/result_codes.h"

// The number of the page found (>= 1; the last page when fewer exist, or for a negative
// number), 0 when the file holds no page, or ERR_READ. *start is the page's group header,
// *end its last byte (inclusive); both valid only for a result >= 1.
[[nodiscard]] int32_t findPage(int32_t file, int32_t pageNumber, int32_t* start, int32_t* end);
