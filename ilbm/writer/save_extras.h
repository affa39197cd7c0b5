// What an extended save writes beside the pixels (abi/save_extras.h): the check of the host's
// extras before anything is written (CMD_CHECK_SAVE_EXTRAS), the chunks of the page up to its
// body written with them (CMD_WRITE_EXTENDED_HEADER), and the whole pages copied as they are.
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

// SUCCESS when the extras can be written as they are: for pixels after CMD_PREPARE_SAVE (the
// state's bitsPerPixel is the request's), for a whole page with the state's format set.
// ERR_UNSUPPORTED for a record this module does not know (too small, unknown fields, a whole
// page with other fields), a colour map beside 24 planes, or a whole page that is not of type
// ILBM for a multi-page file; ERR_BAD_BITS_PER_PIXEL for a plane count the pixels do not have;
// ERR_BAD_FORMAT for anything else malformed: counts and aspects out of range, chunks or a
// page that are not whole and well formed, chunks the writer writes itself.
[[nodiscard]] Result checkSaveExtras(const ExtrasParams* params);
// The page up to its body: FORM header, BMHD, CAMG, CMAP and the extra chunks, in that order.
[[nodiscard]] Result writeExtendedHeader(int32_t file, ExtrasParams* params);
