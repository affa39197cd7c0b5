// A picture made into a page the colour engine chooses (--mode): the image file read whole,
// fitted to the mode's display when asked (--fit), converted in memory by ilbmcolour::convert
// with a progress line, and saved through the module's fltSaveExtended as plane values with the
// mode's display mode, plane count, base colours, pixel aspect and, for SHAM, its line tables.
#pragma once
#include <string>

#include "host/colour_mode.h"
#include "host/filter_module.h"
#include "host/page_import.h"

namespace host {

// Reads the header of the image file `input` and checks that a page can be made of it: a page
// holds at most PAGE_DIMENSION_LIMIT pixels each way, unless --fit makes the picture smaller.
bool checkColourImportable(const std::string& input, const ImportOptions& options,
                           const ColourModeOptions& colour, std::string* error);

// Converts the image file `input` (PNG or netpbm) and saves it as a page of the file `target`,
// placed as `placement` says; `outputName` is what messages call the target. Errors are full
// sentences naming the file at fault.
bool saveColourPage(const FilterModule& module, const std::string& input, const std::string& target,
                    const std::string& outputName, const PagePlacement& placement,
                    const ImportOptions& options, const ColourModeOptions& colour,
                    std::string* error);

}  // namespace host
