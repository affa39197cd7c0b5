#include "ilbm/row_decoder.h"

Result beginReadRows(int32_t, RowParams*) { return ERR_NO_MEMORY; }
Result readRow(int32_t, CodecState*, uint8_t*, uint8_t*, int32_t) { return ERR_BAD_FORMAT; }
Result endReadRows(int32_t, RowParams*) { return SUCCESS; }
Result unpackByteRun1Row(CodecState*, int32_t, uint8_t*, int32_t) { return ERR_BAD_FORMAT; }
void planarToChunky(const CodecState*, uint8_t*, int32_t, uint8_t* const*) {}
Result hamDecodeRow(const CodecState*, const uint8_t*, uint8_t* const*) { return SUCCESS; }
uint8_t hamGetPixel(const uint8_t*, int32_t, int32_t) { return 0; }
