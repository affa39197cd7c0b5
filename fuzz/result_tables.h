// The result codes each export may return. A code outside its export's list is a finding,
// whatever the input: it means a code leaked from a path that should have mapped it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "abi/result_codes.h"

namespace fuzzing {

enum class Export { Info, Load, Save, DeletePage };

inline bool codeAllowed(Export which, int32_t result) {
    auto among = [result](std::initializer_list<int32_t> codes) {
        return std::find(codes.begin(), codes.end(), result) != codes.end();
    };
    switch (which) {
        case Export::Info:
            return among({SUCCESS, ERR_NO_MEMORY, ERR_SEEK, ERR_READ, ERR_BAD_FORMAT, ERR_TOO_LARGE,
                          ERR_UNSUPPORTED, ERR_NO_PAGES, ERR_TRUNCATED, ERR_DAMAGED}) ||
                   refusedPlaneCount(result) >= 0 || refusedCompression(result) >= 0;
        case Export::Load:
            // Every reader failure reaches the host as ERR_BAD_FORMAT.
            return among(
                {SUCCESS, ERR_NO_MEMORY, ERR_NO_FILE_NAME, ERR_BAD_FORMAT, ERR_OPEN_FOR_READ});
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
