// Moves the tail of a file in place, in blocks of at most 1024 bytes.
#pragma once
#include <cstdint>

#include "filter/result_codes.h"

constexpr int32_t MOVE_BLOCK_SIZE = 1024;

// Moves the bytes from `from` to the end of the file so that they begin at `to`, shortening or
// lengthening the file by the difference.
[[nodiscard]] Result moveFileBytes(int32_t file, int32_t from, int32_t to);
