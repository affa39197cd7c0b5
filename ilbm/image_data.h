// The page's image data as a bounded stream, for the layouts that read their bytes as they
// come (runs of colours, chunky deep pixels): a scanline never reads past the image data into
// the chunks after them, and data that end before the picture does give ERR_TRUNCATED.
#pragma once
#include <cstdint>

#include "ilbm/read_workspace.h"

// Reads `count` bytes of image data at the current position; ERR_TRUNCATED when fewer are left.
[[nodiscard]] Result readImageData(int32_t file, ReadWorkspace* ws, void* buffer, int32_t count);
