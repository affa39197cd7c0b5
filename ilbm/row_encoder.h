// Encodes one packed pixel row into ByteRun1-packed plane rows (CMD_WRITE_ROW).
#pragma once
#include <cstdint>

#include "codec/codec_state.h"

[[nodiscard]] Result writeRow(int32_t file, RowParams* params);
void chunkyToPlanar(const CodecState* state, const uint8_t* source, int32_t sourceLength,
                    uint8_t* const* planeTable);
[[nodiscard]] Result packByteRun1Row(int32_t file, const uint8_t* scanline, uint32_t length);
