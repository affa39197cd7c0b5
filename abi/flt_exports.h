// The module's exported functions (by name and by ordinal on Windows: DllMain 1, fltInfo 100,
// fltLoad 101, fltSave 102, fltDeletePage 103, fltCallWithReason 104, fltSaveExtended 105).
//
// The four operations return codes of the host's table (abi/result_codes.h). fltCallWithReason
// runs one of them, or fltSaveExtended, on its request record, returns the code that the
// operation's own export returns, and writes the module's exact reason into the record's `reason`:
// the plane count or compression method of a refused page, a file cut short against a damaged one,
// an outer group whose size disagrees with the file, a write that failed, or the code itself where
// the table says all. An unknown operation gives ERR_UNSUPPORTED, a null record ERR_BAD_FORMAT (and
// no reason). The call keeps nothing: calls on different records may run at the same time.
#pragma once
#include <cstdint>

#include "abi/host_records.h"
#include "abi/result_codes.h"
#include "abi/save_extras.h"

extern "C" {
FLT_EXPORT int32_t FLT_CALL fltInfo(FltInfoRequest* request);
FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest* request);
FLT_EXPORT int32_t FLT_CALL fltSave(FltSaveRequest* request);
FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest* request);
// fltSave with what the page carries beside its pixels (abi/save_extras.h), or a whole page
// copied as it is. Extras that are not well formed are refused before any callback is called
// and any file is touched; with `extras` null it is fltSave.
FLT_EXPORT int32_t FLT_CALL fltSaveExtended(FltSaveRequest* request, const FltSaveExtras* extras);
FLT_EXPORT int32_t FLT_CALL fltCallWithReason(FltReasonRequest* call);
}
