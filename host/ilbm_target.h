// The ILBM file a conversion writes, built in a working file that takes the output's place
// only when every page is in: a new file (PendingOutput), or an edit of an existing one
// (FileEdit: a copy, or with --in-place the file itself), so a conversion that fails halfway
// leaves the output as it was. A file holds a plain single page
// ("FORM") until a second page joins it; it then becomes a multi-page file ("CAT ") whose first
// page is the old page, byte for byte.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/safety/atomic_edit.h"
#include "host/safety/file_lock.h"
#include "host/filter_module.h"
#include "host/page_copy.h"
#include "host/page_import.h"
#include "host/safety/pending_output.h"
#include "host/standard_streams.h"

namespace host {

class IlbmTarget {
public:
    // `output` "-" is standard output.
    IlbmTarget(const FilterModule& module, std::string output);

    // Starts the working file. With `edit` an existing output is edited (its pages kept);
    // without, it is replaced, which only `force` permits.
    bool open(bool edit, bool force, bool inPlace, std::string* error);
    // Adds the image file `image` as page `position` (1 and up), the later pages moving up
    // one, or after the last page when `position` is 0; with `replace`, in the place of page
    // `position`.
    bool addImage(const std::string& image, uint32_t position, bool replace,
                  const ImportOptions& options, std::string* error);
    // Adds the FORM `form` of type `type`, copied as it is, in the place addImage would give
    // it. NeedsConversion (nothing done) when it cannot be copied there as it is: a page that is
    // not of type ILBM for a multi-page file, or one the module does not take.
    CopyOutcome addPageForm(const std::vector<uint8_t>& form, const std::string& type,
                            uint32_t position, bool replace, std::string* error);
    // The pages the working file holds.
    uint32_t pageCount() const { return pages_; }
    // Puts the working file in the output's place (or copies it to standard output).
    bool finish(std::string* error);

    // What messages call the output.
    const std::string& outputName() const { return outputName_; }

private:
    bool wrapAsMultiPage(std::string* error);
    bool placementFor(uint32_t position, bool replace, PagePlacement* placement,
                      std::string* error);
    uint32_t notePlaced(const PagePlacement& placement, bool replace);

    const FilterModule& module_;
    std::string output_, outputName_, working_;
    std::unique_ptr<PendingOutput> pending_;  // a new file
    std::unique_ptr<FileEdit> edit_;          // an edited one
    FileLock replacedLock_;                   // a replaced one, until its successor is in
    OutputSpool spool_;                       // standard output
    uint32_t pages_ = 0;
    bool multiPage_ = false;
};

}  // namespace host
