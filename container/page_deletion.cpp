// fltDeletePage: removes one page from a multi-page file.
#include "filter/flt_exports.h"

extern "C" FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest*) { return ERR_BAD_FORMAT; }
