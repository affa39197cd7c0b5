// Recognises a file, walks a multi-page file to the requested page and parses that page's
// chunks up to its image data (CMD_GET_LOAD_WORKSPACE, CMD_READ_HEADER).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

enum GroupKind : int32_t {
    GROUP_ILBM_PAGE = 1,
    GROUP_NOT_FORM = 2,
    GROUP_OTHER_FORM = 3,
    GROUP_END_OF_FILE = 4,
};

[[nodiscard]] Result getLoadWorkspace(int32_t* size);
[[nodiscard]] Result readHeader(int32_t file, CodecState* state);
// Reads one 12-byte item header; *remaining is the distance to the item's end. An item whose
// size, rounded up to even, is below 4 or reaches past the 32-bit file range gives
// ERR_DAMAGED: it cannot be stepped over; a header the file ends inside gives ERR_TRUNCATED.
[[nodiscard]] Result readGroupHeader(int32_t file, int32_t* remaining);
// Parses the FORM ILBM page whose first chunk is at the current position, its chunks running
// to the end of the file.
[[nodiscard]] Result parseIlbmForm(int32_t file, CodecState* state);
