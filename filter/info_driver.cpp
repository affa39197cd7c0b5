// fltInfo: describes one page of a file the host has opened.
#include "filter/flt_exports.h"

extern "C" FLT_EXPORT int32_t FLT_CALL fltInfo(FltInfoRequest*) { return ERR_BAD_FORMAT; }
