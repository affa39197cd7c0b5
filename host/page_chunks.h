// What a page's own chunks say beyond what fltInfo reports: the bit planes, masking and
// transparent colour, compression and aspect of its bitmap header (or of a DEEP page's global
// header and pixel elements), its display modes and the size of its colour map; every chunk of
// the page with its size and place, and what the chunks beside the picture carry: hot spot,
// resolution, destination planes, sprite precedence, colour cycling ranges and text. Read
// straight from the file for `info`, and for what the exported interface does not carry
// (transparency, aspect, text, cycling) when a page is converted.
#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "host/formats/chunk_text.h"
#include "host/formats/colour_ranges.h"

namespace host {

// One chunk of a page, as its header gives it: offset from the start of the file.
struct ChunkEntry {
    uint32_t id = 0;
    uint32_t size = 0;
    int64_t offset = 0;
};

// A text chunk's bytes (ANNO, NAME, AUTH, "(c) "), as far as they are kept.
struct TextChunk {
    uint32_t id = 0;
    std::string bytes;
    uint32_t size = 0;       // the size its header gives
    bool truncated = false;  // fewer bytes kept than the header gives (cut or past the file)
};

// Text is kept up to TEXT_CHUNK_LIMIT a chunk and PAGE_TEXT_LIMIT a page (chunk_text.h).
// Most chunks of a page listed one by one (all are counted).
constexpr size_t LISTED_CHUNK_LIMIT = size_t(1) << 16;
// Most colour cycling ranges of a page kept (more are counted, not kept).
constexpr size_t RANGE_LIMIT = 256;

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

    // Every chunk of the page, in order (the first LISTED_CHUNK_LIMIT), and how many there are.
    std::vector<ChunkEntry> chunks;
    uint64_t chunkCount = 0;
    // GRAB: the hot spot; DPI : dots per inch; DEST: where the planes go; SPRT: precedence.
    bool hasGrab = false;
    int32_t grabX = 0, grabY = 0;
    bool hasDpi = false;
    int32_t xDpi = 0, yDpi = 0;
    bool hasDest = false;
    int32_t destDepth = 0, planePick = 0, planeOnOff = 0, planeMask = 0;
    bool hasSprite = false;
    int32_t spritePrecedence = 0;
    // CRNG, DRNG and CCRT in file order, judged against the page's registers
    // (registers()); `rangeCount` counts every one, `ranges` keeps the first RANGE_LIMIT.
    std::vector<ColourRange> ranges;
    uint64_t rangeCount = 0;
    std::vector<TextChunk> texts;

    // The colour registers of the page: 2^planes for colour-mapped pages, the base colours of
    // hold-and-modify, none for pages of more than 8 planes.
    int32_t registers() const;
};

// Reads the chunks of page `page` (1 and up) of the ILBM file `path`: the picture's up to its
// image data, and the others to the end of the page.
// False when the page or its bitmap header cannot be found (the module has described the
// file before, so only a file that changed since gets here).
bool readPageChunks(const std::string& path, uint32_t page, PageChunks* chunks);

// The chunks of every page, the first chunks->size() pages of the file, in one walk over it;
// (*found)[i] tells whether page i + 1 was read.
void readEveryPageChunks(const std::string& path, std::vector<PageChunks>* chunks,
                         std::vector<bool>* found);

// Where page `page` (1 and up) of `path` lies: its group from its header on, up to where the
// next item starts (a single page: up to its size's end, without a pad byte), and its group
// type. For readers of the page's other chunks (the application library's metadata) and for
// copies of whole pages. The page of a multi-page file is the page-th "FORM ILBM" among the
// items of the outer group, as the module numbers pages.
bool findPageGroup(std::FILE* file, uint32_t page, int64_t* start, int64_t* end,
                   uint32_t* type = nullptr);
bool findPageGroup(const std::string& path, uint32_t page, int64_t* start, int64_t* end);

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
