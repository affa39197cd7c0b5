// ILBM pages copied as they are: a page's own FORM read from its file, and handed to the
// module's fltSaveExtended whole, so that it lands byte for byte in a single-page file or in
// any place of a multi-page file, with the module's placement and its safety.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/filter_module.h"
#include "host/page_import.h"

namespace host {

// Page `page` (1 and up) of the ILBM file `path`: the bytes of its FORM group, its pad byte
// included when the file has it. *type gets the group's type ("ILBM", "PBM ", ...). False, with
// a sentence naming the file, when the page cannot be found or read.
bool readPageForm(const std::string& path, uint32_t page, std::vector<uint8_t>* form,
                  std::string* type, std::string* error);

// How a copy ended: the page is in; the module could not take it as it is (a page that is not
// a well-formed FORM, or not of type ILBM for a multi-page file), so it is to be decoded and
// written anew; or a failure, said in *error.
enum class CopyOutcome { Copied, NeedsConversion, Failed };

// Saves the FORM `form` as a page of the file `target`, placed as `placement` says; `outputName`
// is what messages call the target.
CopyOutcome saveFormAsPage(const FilterModule& module, const std::vector<uint8_t>& form,
                           const std::string& target, const std::string& outputName,
                           const PagePlacement& placement, std::string* error);

}  // namespace host
