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
[[nodiscard]] Result beginWriteRows(int32_t file, RowParams* params);
[[nodiscard]] Result endWriteRows(int32_t file, RowParams* params);
