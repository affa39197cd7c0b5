// The module's entry points for a driver that loads the module at run time, as an imaging
// program loads its filters: the shared library named by ILBM_MODULE (default libilbmflt.so,
// found by the driver's own search path; ilbmflt.dll on Windows, through LoadLibrary) is opened
// on the first call, and each entry point below hands its call on to the module's export of
// the same name. The driver links the kernel, which stands for the host's own, and not the
// module.
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "abi/flt_exports.h"

namespace {

template <typename Request>
using Entry = int32_t(FLT_CALL*)(Request*);

struct ModuleEntries {
    Entry<FltInfoRequest> info = nullptr;
    Entry<FltLoadRequest> load = nullptr;
    Entry<FltSaveRequest> save = nullptr;
    Entry<FltDeleteRequest> deletePage = nullptr;
};

#if defined(_WIN32)
using ModuleHandle = HMODULE;
constexpr const char* DEFAULT_MODULE = "ilbmflt.dll";
ModuleHandle openModule(const char* path) { return LoadLibraryA(path); }
void* addressOf(ModuleHandle module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
#else
using ModuleHandle = void*;
constexpr const char* DEFAULT_MODULE = "libilbmflt.so";
ModuleHandle openModule(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* addressOf(ModuleHandle module, const char* name) { return dlsym(module, name); }
#endif

template <typename Request>
Entry<Request> entryOf(ModuleHandle module, const char* name) {
    void* address = addressOf(module, name);
    if (address == nullptr) {
        std::fprintf(stderr, "the module has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<Entry<Request>>(address);
}

// The driver is single-threaded: the module is opened by the first call and stays loaded.
const ModuleEntries& module() {
    static ModuleEntries entries;
    if (entries.info != nullptr) return entries;
    const char* path = std::getenv("ILBM_MODULE");
    if (path == nullptr || *path == '\0') path = DEFAULT_MODULE;
    const ModuleHandle handle = openModule(path);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load the module %s\n", path);
        std::exit(1);
    }
    entries.load = entryOf<FltLoadRequest>(handle, "fltLoad");
    entries.save = entryOf<FltSaveRequest>(handle, "fltSave");
    entries.deletePage = entryOf<FltDeleteRequest>(handle, "fltDeletePage");
    entries.info = entryOf<FltInfoRequest>(handle, "fltInfo");
    return entries;
}

}  // namespace

extern "C" {
int32_t FLT_CALL fltInfo(FltInfoRequest* request) { return module().info(request); }
int32_t FLT_CALL fltLoad(FltLoadRequest* request) { return module().load(request); }
int32_t FLT_CALL fltSave(FltSaveRequest* request) { return module().save(request); }
int32_t FLT_CALL fltDeletePage(FltDeleteRequest* request) { return module().deletePage(request); }
}
