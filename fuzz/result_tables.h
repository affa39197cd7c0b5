// The result codes each export may return, and the exact reasons fltCallWithReason may report
// beside them. A code outside its export's list of the host's table, a reason outside its
// list, or a code that is not the one the host's table gives the reason is a finding, whatever
// the input: it means a result leaked from a path that should have mapped it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "abi/result_codes.h"

namespace fuzzing {

enum class Export { Info, Load, Save, DeletePage };

// The exact reasons an operation may end with.
inline bool reasonAllowed(Export which, int32_t result) {
    auto among = [result](std::initializer_list<int32_t> codes) {
        return std::find(codes.begin(), codes.end(), result) != codes.end();
    };
    switch (which) {
        case Export::Info:
            return among({SUCCESS, ERR_NO_MEMORY, ERR_SEEK, ERR_READ, ERR_BAD_FORMAT, ERR_TOO_LARGE,
                          ERR_UNSUPPORTED, ERR_NO_PAGES, ERR_TRUNCATED, ERR_DAMAGED}) ||
                   refusedPlaneCount(result) >= 0 || refusedCompression(result) >= 0;
        case Export::Load:
            // The reader's header reasons, and those of its palette and rows.
            return reasonAllowed(Export::Info, result) ||
                   among({ERR_BUFFER_MEMORY, ERR_NO_FILE_NAME, ERR_OPEN_FOR_READ,
                          ERR_UNEXPECTED_EOF, ERR_PACKED_DATA_SHORT});
        case Export::Save:
            // 0: the page placement found no page in the file it had just appended to.
            return among({SUCCESS, 0, ERR_NO_MEMORY, ERR_BUFFER_MEMORY, ERR_SEEK, ERR_READ,
                          ERR_NO_FILE_NAME, ERR_BAD_FORMAT, ERR_TOO_LARGE, ERR_OPEN_FOR_WRITE,
                          ERR_UNSUPPORTED, ERR_WRITE, ERR_BAD_BITS_PER_PIXEL,
                          ERR_OUTER_GROUP_LENGTH});
        case Export::DeletePage:
            return among({SUCCESS, ERR_SEEK, ERR_READ, ERR_NO_FILE_NAME, ERR_BAD_FORMAT,
                          ERR_OPEN_FOR_WRITE, ERR_WRITE, ERR_PAGE_OUT_OF_RANGE, ERR_LAST_PAGE,
                          ERR_OUTER_GROUP_LENGTH});
    }
    return false;
}

// The codes of the host's table an export may return (a callback's value aside).
inline bool codeAllowed(Export which, int32_t result) {
    auto among = [result](std::initializer_list<int32_t> codes) {
        return std::find(codes.begin(), codes.end(), result) != codes.end();
    };
    if (!isHostCode(result)) return false;
    switch (which) {
        case Export::Info:
            return among({SUCCESS, ERR_NO_MEMORY, ERR_SEEK, ERR_READ, ERR_BAD_FORMAT, ERR_TOO_LARGE,
                          ERR_UNSUPPORTED, ERR_NO_PAGES});
        case Export::Load:
            return among(
                {SUCCESS, ERR_NO_MEMORY, ERR_NO_FILE_NAME, ERR_BAD_FORMAT, ERR_OPEN_FOR_READ});
        case Export::Save:
            return among({SUCCESS, ERR_NO_MEMORY, ERR_BUFFER_MEMORY, ERR_SEEK, ERR_READ,
                          ERR_NO_FILE_NAME, ERR_BAD_FORMAT, ERR_TOO_LARGE, ERR_OPEN_FOR_WRITE,
                          ERR_UNSUPPORTED, ERR_BAD_BITS_PER_PIXEL});
        case Export::DeletePage:
            return among({SUCCESS, ERR_SEEK, ERR_READ, ERR_NO_FILE_NAME, ERR_BAD_FORMAT,
                          ERR_OPEN_FOR_WRITE, ERR_PAGE_OUT_OF_RANGE, ERR_LAST_PAGE});
    }
    return false;
}

// Whether an export's code is the one the host's table gives its exact reason: the reason's own
// code, or for a load ERR_BAD_FORMAT for every failure of the reader's (ERR_NO_MEMORY for the
// tables of the rows).
inline bool codeFitsReason(Export which, int32_t code, int32_t reason) {
    if (code == hostCodeFor(reason)) return true;
    return which == Export::Load && (code == ERR_BAD_FORMAT || code == ERR_NO_MEMORY) &&
           reason != SUCCESS;
}

inline const char* exportName(Export which) {
    switch (which) {
        case Export::Info:
            return "fltInfo";
        case Export::Load:
            return "fltLoad";
        case Export::Save:
            return "fltSave";
        case Export::DeletePage:
            return "fltDeletePage";
    }
    return "?";
}

}  // namespace fuzzing
