// PNG, PPM or PAM to ILBM: the image reader's rows go straight into fltSave's strip callback.
#pragma once
#include <cstdint>
#include <string>

#include "host/filter_module.h"
#include "host/image_source.h"

namespace host {

struct ImportOptions {
    int32_t bits = 0;  // 0: as the image needs; 1 to 8: a palette of at most 2^bits colours
    enum class Placement { NewFile, Append, Insert, Replace };
    Placement placement = Placement::NewFile;
    uint32_t page = 0;  // for Insert and Replace
    uint64_t memoryBudget = DEFAULT_MEMORY_BUDGET;  // for the image reader
    bool inPlace = false;  // the module edits an existing file itself, with no copy
};

// The largest width or height the module's reader accepts; the tool writes no page it could
// not read back.
constexpr int32_t PAGE_DIMENSION_LIMIT = 64000;

// Writes the image file `input` as a page of `output`: a new single-page file, or a page of
// the multi-page file `output` (created when missing). A new file appears only when complete;
// an existing multi-page file is edited as a FileEdit: on a copy that replaces it when
// complete, or in place. Errors are full sentences naming the file.
bool importImage(const FilterModule& module, const std::string& input, const std::string& output,
                 const ImportOptions& options, std::string* error);

}  // namespace host
