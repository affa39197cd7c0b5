// Removing one page from a multi-page file, in place.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"

// Cuts page `number` (1 = first) out of the open multi-page file. Refuses the only page of a
// file and numbers outside it; a failure before the move leaves the file as it was.
[[nodiscard]] Result deletePage(int32_t file, int32_t number);
