// The writer's command procedure.
#include "codec/codec_state.h"
#include "ilbm/writer/chunk_writer.h"
#include "ilbm/writer/row_encoder.h"
#include "ilbm/writer/save_extras.h"

// The type behind `parameter` follows from the command alone: the casts are unchecked, so a caller
// that pairs a command with another record type makes the handler read through the wrong type.
// `file` goes unused by the three commands that only size, prepare or check a save.
Result ilbmSaveProc(int32_t command, int32_t file, void* parameter) {
    switch (command) {
        case CMD_GET_SAVE_WORKSPACE:
            return getSaveWorkspace(static_cast<int32_t*>(parameter));
        case CMD_PREPARE_SAVE:
            return prepareSave(static_cast<PrepareParams*>(parameter));
        case CMD_WRITE_HEADER:
            return writeHeader(file, static_cast<CodecState*>(parameter));
        case CMD_WRITE_PALETTE:
            return writePalette(file, static_cast<PaletteParams*>(parameter));
        // The row commands and the end of the rows use what this step stores in the workspace: the
        // kernel level and where the body starts.
        case CMD_BEGIN_WRITE_ROWS:
            return beginWriteRows(file, static_cast<RowParams*>(parameter));
        case CMD_WRITE_ROW:
            return writeRow(file, static_cast<RowParams*>(parameter));
        case CMD_END_WRITE_ROWS:
            return endWriteRows(file, static_cast<RowParams*>(parameter));
        case CMD_CHECK_SAVE_EXTRAS:
            return checkSaveExtras(static_cast<const ExtrasParams*>(parameter));
        case CMD_WRITE_EXTENDED_HEADER:
            return writeExtendedHeader(file, static_cast<ExtrasParams*>(parameter));
        case CMD_WRITE_PLANES_ROW:
            return writePlanesRow(file, static_cast<PlaneRowParams*>(parameter));
        default:
            // Commands not listed above go on with their arguments unchanged.
            return defaultCodecProc(command, file, parameter);
    }
}
