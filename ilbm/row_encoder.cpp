#include "ilbm/row_encoder.h"

Result writeRow(int32_t, RowParams*) { return ERR_BUFFER_MEMORY; }
void chunkyToPlanar(const CodecState*, const uint8_t*, int32_t, uint8_t* const*) {}
Result packByteRun1Row(int32_t, const uint8_t*, uint32_t) { return ERR_BUFFER_MEMORY; }
