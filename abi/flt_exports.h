// The module's exported functions (by name and by ordinal on Windows: DllMain 1, fltInfo 100,
// fltLoad 101, fltSave 102, fltDeletePage 103).
#pragma once
#include <cstdint>

#include "abi/host_records.h"
#include "abi/result_codes.h"

extern "C" {
FLT_EXPORT int32_t FLT_CALL fltInfo(FltInfoRequest* request);
FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest* request);
FLT_EXPORT int32_t FLT_CALL fltSave(FltSaveRequest* request);
FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest* request);
}
