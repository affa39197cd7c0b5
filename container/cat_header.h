// The outer "CAT " group of a multi-page file.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"

struct GroupHeader;

// Whether the outer group `outer` of a file of `length` bytes ends exactly at its end, its size
// rounded up to even: the condition for editing the file's pages.
bool catSpansFile(const GroupHeader& outer, int32_t length);
// Writes {"CAT ", 0, "ILBM"} at position 0.
[[nodiscard]] Result writeCatHeader(int32_t file);
// Sets the outer size to the file length minus 8 (appending a pad byte when that is odd).
[[nodiscard]] Result fixCatSize(int32_t file);
