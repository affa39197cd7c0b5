// The filter module as the tool sees it: a shared library loaded at run time, whose exports
// are looked up by name. The tool never links the module's exports; it links the imaging
// kernel, and the module's static library for the IFF vocabulary it shares.
#pragma once
#include <string>

#include "abi/host_records.h"
#include "abi/save_extras.h"
#include "abi/result_codes.h"

namespace host {

using InfoExport = int32_t(FLT_CALL*)(FltInfoRequest*);
using LoadExport = int32_t(FLT_CALL*)(FltLoadRequest*);
using SaveExport = int32_t(FLT_CALL*)(FltSaveRequest*);
using DeleteExport = int32_t(FLT_CALL*)(FltDeleteRequest*);
using SaveExtendedExport = int32_t(FLT_CALL*)(FltSaveRequest*, const FltSaveExtras*);
using ReasonExport = int32_t(FLT_CALL*)(FltReasonRequest*);

struct FilterModule {
    InfoExport info = nullptr;
    LoadExport load = nullptr;
    SaveExport save = nullptr;
    DeleteExport deletePage = nullptr;
    // fltSaveExtended, null for a module that does not export it: pages are then decoded and
    // written anew, and the extras are not written.
    SaveExtendedExport saveExtended = nullptr;
    ReasonExport callWithReason = nullptr;  // null for a module without fltCallWithReason
    std::string path;                       // where it was loaded from

    // Runs an operation (FLT_OPERATION_*) on its request through fltCallWithReason and returns
    // the export's code, with the module's exact reason in *reason; `extras` goes with
    // FLT_OPERATION_SAVE_EXTENDED. A module without that export is called through the
    // operation's own export, and its code is the reason.
    Result run(int32_t operation, void* request, Result* reason,
               const FltSaveExtras* extras = nullptr) const;
};

// The file name of the module's shared library.
extern const char* const MODULE_FILE_NAME;
// The environment variable that names the module's library.
extern const char* const MODULE_ENVIRONMENT_VARIABLE;

// Loads the module: from `explicitPath` when it is not empty, else from the environment
// variable, else from beside the tool's own executable. On failure returns false and puts
// one sentence into *error.
bool loadFilterModule(const std::string& explicitPath, FilterModule* module, std::string* error);

}  // namespace host
