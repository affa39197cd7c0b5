// What a page's own chunks say beyond what fltInfo reports: the bit planes, masking and
// transparent colour, compression and aspect of its bitmap header (or of a DEEP page's global
// header and pixel elements), its display modes and the size of its colour map. Read straight from
// the file for `info`, and for the transparency the exported interface does not carry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class Masking { None = 0, MaskPlane = 1, TransparentColour = 2, Lasso = 3, Other };

struct PageChunks {
    int32_t planes = 0;
    Masking masking = Masking::None;
    int32_t maskingByte = 0;
    uint32_t transparentColour = 0;  // the index, for Masking::TransparentColour
    int32_t compression = 0;         // the header's byte: 0 none, 1 ByteRun1
    int32_t xAspect = 0, yAspect = 0;
    bool hasDisplayModes = false;
    uint32_t displayModes = 0;  // the CAMG value
    int32_t mapColours = -1;    // the entries of the colour map; -1 without one
    bool lineTables = false;    // a SHAM chunk: base colours of its own for every line
    // FORM DEEP: the pixel elements by name, with the bits of any that is not 8 bits deep
    // ("red, green, blue, alpha"); empty for pages of bit planes. `planes` is then the bits of
    // a pixel.
    std::string pixelElements;
};

// Reads the chunks of page `page` (1 and up) of the ILBM file `path` up to its image data.
// False when the page or its bitmap header cannot be found (the module has described the
// file before, so only a file that changed since gets here).
bool readPageChunks(const std::string& path, uint32_t page, PageChunks* chunks);

// The chunks of every page, the first chunks->size() pages of the file, in one walk over it;
// (*found)[i] tells whether page i + 1 was read.
void readEveryPageChunks(const std::string& path, std::vector<PageChunks>* chunks,
                         std::vector<bool>* found);

// Marks page `page` of the ILBM file `path` as having the transparent colour `index`
// (masking 2), in its bitmap header.
bool markTransparentColour(const std::string& path, uint32_t page, uint32_t index);

// "none", "mask plane", "transparent colour", "lasso" or "masking N".
std::string maskingName(const PageChunks& chunks);

// The display modes by name: "HAM6" or "HAM8" (hold-and-modify of 6 or 8 planes), "SHAM"
// (hold-and-modify with a SHAM chunk's base colours for every line), "EHB" (extra
// half-brite), "hires", "super-hires", "interlace".
std::vector<std::string> displayModeNames(const PageChunks& chunks);

}  // namespace host
