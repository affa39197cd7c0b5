// Removing one page from a multi-page file, in place.
#pragma once
#include <cstdint>

#include "abi/result_codes.h"

// Cuts page `number` (1 = first) out of the open multi-page file and sets the outer size.
// Refuses the only page of a file and numbers outside it. On any failure the file is left byte
// for byte as it was, unless putting it back failed as well (cutRange). Unless the page is the
// last, the cut needs room on the disk for a copy of it while it runs.
[[nodiscard]] Result deletePage(int32_t file, int32_t number);
