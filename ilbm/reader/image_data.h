// The page's image data as a bounded stream, for the layouts that read their bytes as they
// come (runs of colours, chunky deep pixels): a scanline never reads past the image data into
// the chunks after them, and data that end before the picture does give ERR_TRUNCATED.
#pragma once
#include <cstdint>

#include "ilbm/reader/read_workspace.h"

// Reads `count` bytes of image data at the current position; ERR_TRUNCATED when fewer are left.
[[nodiscard]] Result readImageData(int32_t file, ReadWorkspace* ws, void* buffer, int32_t count);
// Reads ahead at most `count` bytes of image data, fewer where they end; *got gets how many.
[[nodiscard]] Result readImageDataAhead(int32_t file, ReadWorkspace* ws, uint8_t* buffer,
                                        int32_t count, int32_t* got);
// Hands back the last `count` bytes read ahead: the image data go on from the first of them.
[[nodiscard]] Result handBackImageData(int32_t file, ReadWorkspace* ws, int32_t count);
