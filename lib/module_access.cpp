#include "lib/module_access.h"

#include <dlfcn.h>

#include <cstdlib>

namespace ilbmlib {

namespace {

// The folder of the library's own file, from the loader's record of where it mapped it.
std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ilbm_version), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

ilbm_status loadModule(host::FilterModule* module, Failure* failure) {
    const char* named = std::getenv(host::MODULE_ENVIRONMENT_VARIABLE);
    const std::string path = named != nullptr && *named != '\0'
                                 ? std::string()
                                 : libraryFolder() + "/" + host::MODULE_FILE_NAME;
    std::string error;
    if (!host::loadFilterModule(path, module, &error)) {
        // The sentence names the tool's --module option, which the library has not.
        const size_t hint = error.find(" (use --module");
        if (hint != std::string::npos)
            error = error.substr(0, hint) + " (set " + host::MODULE_ENVIRONMENT_VARIABLE + ")";
        return fail(failure, ILBM_ERROR_MODULE, error);
    }
    return ILBM_OK;
}

}  // namespace ilbmlib
