// ILBM to PNG, PPM or PAM: fltLoad's rows go straight into the image writer.
#pragma once
#include <cstdint>
#include <string>

#include "host/file_kind.h"
#include "host/filter_module.h"

namespace host {

// Writes page `page` (0 for the first) of the ILBM file `input` to `output` as `kind`. The
// output appears only when complete. Errors are full sentences naming the file.
bool exportPage(const FilterModule& module, const std::string& input, uint32_t page,
                const std::string& output, FileKind kind, std::string* error);

}  // namespace host
