// Whole, positioned transfers through the kernel for the multi-page editor. A read or write
// that the kernel completes only in part is carried on until every byte has moved, so a short
// count is never taken for the end of the data.
#pragma once
#include <cstdint>

#include "filter/result_codes.h"

// Seeks to an absolute position; ERR_SEEK unless the kernel lands exactly there.
[[nodiscard]] Result seekTo(int32_t file, int64_t position);
// The file's length (the position of its end).
[[nodiscard]] Result fileLength(int32_t file, int32_t* length);
// Reads exactly `count` bytes at the current position; ERR_READ on a failure or an early end.
[[nodiscard]] Result readExactly(int32_t file, void* buffer, int32_t count);
// Writes exactly `count` bytes at the current position; ERR_WRITE on a failure. *written (when
// given) is the number of bytes that reached the file, also on failure.
[[nodiscard]] Result writeExactly(int32_t file, const void* buffer, int32_t count,
                                  int32_t* written = nullptr);
// Sets the end of the file at `position` (a write of 0 bytes there).
[[nodiscard]] Result cutFileAt(int32_t file, int64_t position);
