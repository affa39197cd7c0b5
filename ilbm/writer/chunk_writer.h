// Writes everything of a page except its encoded rows (CMD_GET_SAVE_WORKSPACE,
// CMD_PREPARE_SAVE, CMD_WRITE_HEADER, CMD_WRITE_PALETTE, CMD_BEGIN_WRITE_ROWS,
// CMD_END_WRITE_ROWS).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

[[nodiscard]] Result getSaveWorkspace(int32_t* size);
[[nodiscard]] Result prepareSave(PrepareParams* params);
[[nodiscard]] Result writeHeader(int32_t file, CodecState* state);
[[nodiscard]] Result writePalette(int32_t file, PaletteParams* params);

// What the FORM's bitmap header and display mode chunk say beside the state's geometry.
struct PageHeaderValues {
    int32_t planes;
    uint32_t displayMode;  // the CAMG chunk's value
    uint8_t xAspect, yAspect;
};
// CMD_WRITE_HEADER with the values given: the FORM header (size left open), BMHD and CAMG.
[[nodiscard]] Result writeFormHeaders(int32_t file, CodecState* state,
                                      const PageHeaderValues& values);
// A CMAP chunk of `count` (1 to 256) entries of 4 bytes {blue, green, red, unused}.
[[nodiscard]] Result writeColorMap(int32_t file, const uint8_t* entries, int32_t count);
[[nodiscard]] Result beginWriteRows(int32_t file, RowParams* params);
[[nodiscard]] Result endWriteRows(int32_t file, RowParams* params);
