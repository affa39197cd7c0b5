// The protocol's answer to a command that a codec side does not implement.
#include "codec/codec_state.h"

Result defaultCodecProc(int32_t command, int32_t /*file*/, void* parameter) {
    switch (command) {
        case CMD_GET_LOAD_WORKSPACE:
        case CMD_GET_SAVE_WORKSPACE:
            return SUCCESS;  // no workspace: the zero-filled size stays 0
        case CMD_READ_HEADER:
        case CMD_PREPARE_SAVE:
        case CMD_WRITE_HEADER:
        case CMD_READ_ROW:
        case CMD_WRITE_ROW:
            return ERR_BAD_FORMAT;
        case CMD_GET_PALETTE: {
            auto* params = static_cast<PaletteParams*>(parameter);
            if (params != nullptr && params->state != nullptr && params->state->bitsPerPixel > 8) {
                params->slot = 0;
                return SUCCESS;
            }
            return ERR_BAD_FORMAT;
        }
        case CMD_WRITE_PALETTE:
            return SUCCESS;
        case CMD_QUERY_FLAG:
            if (parameter != nullptr) *static_cast<int32_t*>(parameter) = 1;
            return SUCCESS;
        default:
            // 11 to 18 succeed doing nothing; numbers outside the protocol are refused.
            return (command >= CMD_CLOSE && command <= CMD_END_WRITE_ROWS) ? SUCCESS
                                                                           : ERR_BAD_FORMAT;
    }
}
