// The reader's command procedure.
#include "codec/codec_state.h"
#include "ilbm/reader/header_reader.h"
#include "ilbm/reader/palette_builder.h"
#include "ilbm/reader/row_decoder.h"

// Picks the handler by command and casts the untyped parameter to the type that handler takes:
// int32_t for the workspace size, CodecState for the header, PaletteParams or RowParams for the
// rest. The casts are unchecked, so command and parameter must match.
Result ilbmLoadProc(int32_t command, int32_t file, void* parameter) {
    switch (command) {
        case CMD_GET_LOAD_WORKSPACE:
            return getLoadWorkspace(static_cast<int32_t*>(parameter));
        case CMD_READ_HEADER:
            return readHeader(file, static_cast<CodecState*>(parameter));
        case CMD_GET_PALETTE:
            return getPalette(file, static_cast<PaletteParams*>(parameter));
        case CMD_BEGIN_READ_ROWS:
            return beginReadRows(file, static_cast<RowParams*>(parameter));
        // Unlike the other row commands, this one unpacks RowParams, since readRow takes the
        // state, both buffers and the row number separately.
        case CMD_READ_ROW: {
            auto* row = static_cast<RowParams*>(parameter);
            return readRow(file, row->state, row->buffers->first, row->buffers->second,
                           row->rowNumber);
        }
        case CMD_END_READ_ROWS:
            return endReadRows(file, static_cast<RowParams*>(parameter));
        default:
            return defaultCodecProc(command, file, parameter);
    }
}
