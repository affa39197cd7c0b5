// Turns the page's colour map, or the kernel's default palette, into a kernel palette
// (CMD_GET_PALETTE).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

[[nodiscard]] Result getPalette(int32_t file, PaletteParams* params);
