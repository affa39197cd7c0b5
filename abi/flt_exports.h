// The module's exported functions (by name and by ordinal on Windows: DllMain 1, fltInfo 100,
// fltLoad 101, fltSave 102, fltDeletePage 103, fltSaveExtended 105).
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
}
