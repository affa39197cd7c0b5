// The filter module as the tool sees it: a shared library loaded at run time, whose exports
// are looked up by name. The tool never links the module's exports; it links the imaging
// kernel, and the module's static library for the IFF vocabulary it shares.
#pragma once
#include <string>

#include "abi/host_records.h"
#include "abi/save_extras.h"

namespace host {

using InfoExport = int32_t(FLT_CALL*)(FltInfoRequest*);
using LoadExport = int32_t(FLT_CALL*)(FltLoadRequest*);
using SaveExport = int32_t(FLT_CALL*)(FltSaveRequest*);
using DeleteExport = int32_t(FLT_CALL*)(FltDeleteRequest*);
using SaveExtendedExport = int32_t(FLT_CALL*)(FltSaveRequest*, const FltSaveExtras*);

struct FilterModule {
    InfoExport info = nullptr;
    LoadExport load = nullptr;
    SaveExport save = nullptr;
    DeleteExport deletePage = nullptr;
    // fltSaveExtended, null for a module that does not export it: pages are then decoded and
    // written anew, and the extras are not written.
    SaveExtendedExport saveExtended = nullptr;
    std::string path;  // where it was loaded from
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
