// Locates pages in a multi-page file.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"

// The number of the page found (>= 1; the last page when fewer exist, or for a negative
// number; 0 counts as 1), 0 when the file holds no page, or a failure: ERR_READ or ERR_SEEK
// when the kernel fails, ERR_BAD_FORMAT when an item up to the one found is malformed (a header
// cut short by the end of the file, a stored size below 4, an item reaching past the end).
// *start is the page's group header, *end its last byte (inclusive, the pad byte after an odd
// size counted), so a range is exactly the bytes the page occupies; both valid only for a
// result >= 1.
[[nodiscard]] int32_t findPage(int32_t file, int32_t pageNumber, int32_t* start, int32_t* end);
