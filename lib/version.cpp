// The library's version and the names of its statuses.
#include "lib/include/ilbm.h"

#define ILBM_STRINGIFY(x) #x
// The second macro level is needed because an operand of # is not expanded. Passing the version
// macros through here replaces them with their numbers first, and the adjacent literals then join,
// so 1, 2 and 3 give "1.2.3".
#define ILBM_VERSION_TEXT(major, minor, patch) \
    ILBM_STRINGIFY(major) "." ILBM_STRINGIFY(minor) "." ILBM_STRINGIFY(patch)

extern "C" {

ILBM_API const char* ilbm_version(void) {
    return ILBM_VERSION_TEXT(ILBM_VERSION_MAJOR, ILBM_VERSION_MINOR, ILBM_VERSION_PATCH);
}

ILBM_API int ilbm_version_number(void) { return ILBM_VERSION_NUMBER; }

ILBM_API const char* ilbm_status_name(ilbm_status status) {
    switch (status) {
        case ILBM_OK:
            return "ok";
        case ILBM_ERROR_ARGUMENT:
            return "argument";
        case ILBM_ERROR_IO:
            return "io";
        case ILBM_ERROR_FORMAT:
            return "format";
        case ILBM_ERROR_UNSUPPORTED:
            return "unsupported";
        case ILBM_ERROR_PAGE:
            return "page";
        case ILBM_ERROR_MEMORY:
            return "memory";
        case ILBM_ERROR_NOT_AVAILABLE:
            return "not available";
        case ILBM_ERROR_EXISTS:
            return "exists";
        case ILBM_ERROR_STOPPED:
            return "stopped";
        case ILBM_ERROR_MODULE:
            return "module";
        case ILBM_ERROR_INTERNAL:
            return "internal";
    }
    // The switch has no default, so a value outside the listed statuses falls through to here. The
    // result is therefore never null, and being a literal it needs no freeing.
    return "unknown";
}

}  // extern "C"
