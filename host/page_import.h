// PNG, PPM or PAM to ILBM: the image reader's rows go straight into fltSave's strip callback.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/filter_module.h"
#include "host/formats/image_source.h"

namespace host {

struct ColourModeOptions;
struct PageExtras;

struct ImportOptions {
    int32_t bits = 0;  // 0: as the image needs; 1 to 8: a palette of at most 2^bits colours
    enum class Placement { NewFile, Append, Insert, Replace };
    Placement placement = Placement::NewFile;
    uint32_t page = 0;                              // for Insert and Replace
    uint64_t memoryBudget = DEFAULT_MEMORY_BUDGET;  // for the image reader
    bool inPlace = false;  // the module edits an existing file itself, with no copy
    uint32_t frame = 0;    // of a GIF: the frame to read (0 the first)
    // --mode: the page is made by the colour engine (host/colour_page.h); null for none.
    const ColourModeOptions* colourMode = nullptr;
    // What the page is given beside its pixels, in place of what the image file carries (its
    // pHYs, text chunks, comments); null: what the file carries.
    const PageExtras* extras = nullptr;
};

// The largest width or height the module's reader accepts; the tool writes no page it could
// not read back.
constexpr int32_t PAGE_DIMENSION_LIMIT = 64000;

// Where the module puts a page in the file it saves into.
struct PagePlacement {
    bool multiPage = false;  // into a multi-page file (created when missing), else a single page
    uint32_t flags = 0;      // 0 (append), PAGE_INSERT or PAGE_REPLACE
    uint32_t page = 0;       // for PAGE_INSERT and PAGE_REPLACE
};

// An image file (PNG, GIF or netpbm) opened for reading, its header read.
struct OpenedImage {
    FileKind kind = FileKind::Unknown;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{nullptr, std::fclose};
    std::unique_ptr<ImageSource> source;
    SourceShape shape;
};

// Opens the image file `input` and reads its header; with `checkSize`, a size that no page
// holds is refused, `sizeHint` ending the sentence that says so.
bool openImage(const std::string& input, const ImportOptions& options, OpenedImage* image,
               std::string* error, bool checkSize = true, const char* sizeHint = "");

// Reads the header of the image file `input` and checks that a page can hold it.
bool checkImportable(const std::string& input, const ImportOptions& options, std::string* error);

// Saves the image file `input` (PNG or netpbm) as a page of the file `target`, placed as
// `placement` says; `outputName` is what messages call the target. *transparentIndex is the
// page's index of the image's transparent colour, -1 when it has none (the exported interface
// does not carry it: the caller marks the page). Transparency the page cannot keep is said on
// the error stream. The pixel aspect, resolution and text the image carries (or
// options.extras) are written with the page through fltSaveExtended, and only when there are
// any: a page given none is what fltSave writes. What of them the page does not keep is said
// on the error stream too. Errors are full sentences naming the file at fault.
bool saveImageAsPage(const FilterModule& module, const std::string& input,
                     const std::string& target, const std::string& outputName,
                     const PagePlacement& placement, const ImportOptions& options,
                     int32_t* transparentIndex, std::string* error);

}  // namespace host
