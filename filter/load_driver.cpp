// fltLoad: decodes one page and hands it to the host strip by strip.
#include "filter/flt_exports.h"

extern "C" FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest*) { return ERR_BAD_FORMAT; }
