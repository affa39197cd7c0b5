// Loads the installed module (INSTALLED_MODULE, its path, comes from the build), opens the file
// named on the command line through the installed kernel and prints "WIDTH x HEIGHT, N pages" for
// its first page. It includes the host-interface headers (abi/) alone, as any host program can.
#include <dlfcn.h>

#include <cstdio>

#include "abi/host_records.h"
#include "abi/result_codes.h"
#include "abi/kernel_imports.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* module = dlopen(INSTALLED_MODULE, RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    using InfoExport = int32_t(FLT_CALL*)(FltInfoRequest*);
    const auto info = reinterpret_cast<InfoExport>(dlsym(module, "fltInfo"));
    if (info == nullptr) return 1;
    const KernelFile file = kernelOpen(argv[1], KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) return 1;
    FltFileInfo described{};
    FltInfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = &described;
    request.pageNumber = 1;
    const int32_t result = info(&request);
    kernelClose(file);
    if (result != SUCCESS) return 1;
    std::printf("%d x %d, %d pages\n", described.width, described.height, described.pageCount);
    return 0;
}
