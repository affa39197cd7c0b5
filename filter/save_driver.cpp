// fltSave: encodes the host's bitmap as a page of a new or existing file.
#include "filter/flt_exports.h"

extern "C" FLT_EXPORT int32_t FLT_CALL fltSave(FltSaveRequest*) { return ERR_BAD_FORMAT; }
