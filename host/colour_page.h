// A picture made into a page the colour engine chooses (--mode): the image file read whole,
// fitted to the mode's display when asked (--fit), converted in memory by ilbmcolour::convert
// with a progress line, and saved through the module's fltSaveExtended as plane values with the
// mode's display mode, plane count, base colours, pixel aspect, for SHAM its line tables, and
// the picture's text chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/colour_mode.h"
#include "host/filter_module.h"
#include "host/page_import.h"

namespace host {

// The most pixels the colour engine converts: a fitted size beyond it is refused before the
// picture is drawn at that size.
constexpr int64_t COLOUR_ENGINE_PIXEL_LIMIT = int64_t(1) << 26;

// A picture converted, ready to be saved.
struct ColourPage {
    ilbmcolour::Conversion conversion;
    std::string what;             // "photo.png: HAM6", for messages
    std::vector<uint8_t> chunks;  // the text chunks, written before the image data
};

// Reads the image file `input` (PNG or netpbm), fits it when asked and converts it, writing the
// preview when asked: all before any file is written, so that a failure or a stop leaves the
// output untouched. The page keeps the text the picture carries (or options.extras' chunks);
// its pixel aspect is always the mode's display's, and a resolution the picture gives is not
// written. Errors are full sentences naming the file at fault.
bool makeColourPage(const FilterModule& module, const std::string& input,
                    const ImportOptions& options, const ColourModeOptions& colour, ColourPage* page,
                    std::string* error);

// Saves `page` as a page of the file `target`, placed as `placement` says; `outputName` is what
// messages call the target.
bool saveColourPage(const FilterModule& module, const ColourPage& page, const std::string& target,
                    const std::string& outputName, const PagePlacement& placement,
                    const ColourModeOptions& colour, std::string* error);

}  // namespace host
