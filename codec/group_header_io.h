// Group headers and size fields read from and written to a file through the checked file
// access, for the reader, the writer and the multi-page editor alike.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"
#include "iff/group_header.h"

// Reads the group header at `position`; ERR_SEEK or ERR_READ (also when the file ends first).
[[nodiscard]] Result readGroupHeaderAt(int32_t file, int64_t position, GroupHeader* header);
// Writes `size` into the size field of the group or chunk whose header is at `headerPosition`;
// the file is left just after the field.
[[nodiscard]] Result writeSizeFieldAt(int32_t file, int64_t headerPosition, uint32_t size);
