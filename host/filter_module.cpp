#include "host/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace host {

const char* const MODULE_FILE_NAME = "libilbmflt.so";
const char* const MODULE_ENVIRONMENT_VARIABLE = "ILBM_MODULE";

namespace {

std::string executableDirectory() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

#ifndef ILBM_TOOL_TO_MODULE
#define ILBM_TOOL_TO_MODULE "../lib"
#endif

// Beside the executable first (a build tree puts the tool and the library side by side), then
// where an installation puts it, relative to the tool's own folder (bin/ beside lib/).
std::string defaultModulePath() {
    const std::string dir = executableDirectory();
    for (const std::string& candidate :
         {dir + "/" + MODULE_FILE_NAME, dir + "/" + ILBM_TOOL_TO_MODULE + "/" + MODULE_FILE_NAME}) {
        if (exists(candidate)) return candidate;
    }
    return dir + "/" + MODULE_FILE_NAME;
}

template <typename Function>
bool lookUp(void* library, const char* name, Function* out, std::string* error,
            const std::string& path) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        *error = path + ": not the ILBM filter module: it does not export " + name;
        return false;
    }
    *out = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

bool loadFilterModule(const std::string& explicitPath, FilterModule* module, std::string* error) {
    std::string path = explicitPath;
    if (path.empty()) {
        const char* fromEnvironment = std::getenv(MODULE_ENVIRONMENT_VARIABLE);
        path = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                      : defaultModulePath();
    }
    // dlopen searches the library path for a bare name; a name with a slash is taken as it is.
    if (path.find('/') == std::string::npos) path = "./" + path;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        std::string reason = text != nullptr ? text : "unknown reason";
        // The loader's sentence starts with the path, which the message already names.
        if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
        *error = path + ": cannot load the filter module: " + reason +
                 " (use --module PATH or set " + MODULE_ENVIRONMENT_VARIABLE + ")";
        return false;
    }
    FilterModule loaded;
    loaded.path = path;
    if (!lookUp(library, "fltInfo", &loaded.info, error, path) ||
        !lookUp(library, "fltLoad", &loaded.load, error, path) ||
        !lookUp(library, "fltSave", &loaded.save, error, path) ||
        !lookUp(library, "fltDeletePage", &loaded.deletePage, error, path)) {
        dlclose(library);
        return false;
    }
    loaded.saveExtended = reinterpret_cast<SaveExtendedExport>(dlsym(library, "fltSaveExtended"));
    // The library stays loaded for the life of the process.
    *module = loaded;
    return true;
}

}  // namespace host
