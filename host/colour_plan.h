// How the pixels of an image become the pixels of an ILBM page: the bit count to write, the
// palette, and how each source pixel finds its index.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/formats/file_kind.h"
#include "host/formats/image_source.h"

namespace host {

struct ColourPlan {
    enum class Mapping {
        TrueColour,  // 24 bits: the source's blue, green, red as they are
        Indices,     // the source's palette indices as they are
        Remapped,    // the source's indices through `remap`
        Lookup,      // the source's colours through `lookup`
        Expanded,    // 24 bits: the source's indices through its palette, `sourcePalette`
    };
    Mapping mapping = Mapping::TrueColour;
    int32_t bitsPerPixel = 24;
    std::vector<KernelColor> palette;
    std::array<uint8_t, 256> remap{};
    std::unordered_map<uint32_t, uint8_t> lookup;  // 0xRRGGBB -> index
    std::vector<KernelColor> sourcePalette;        // for Expanded

    // Turns one source row into the page's packed row. False when a source index lies
    // beyond what the bit count can hold.
    bool packRow(const uint8_t* sourceRow, int32_t width, uint8_t* packed,
                 std::vector<uint8_t>* scratch) const;
};

// The --bits value that asks for 24-bit pages whatever the colours.
constexpr int32_t TRUE_COLOUR_BITS = 24;

// Chooses the plan for an image of `shape`. `requestedBits` 0 keeps palette images at the
// bits their palette needs and gives other images the fewest planes that hold their colours
// when they have at most 256, else 24 bits; 1 to 8 asks for a palette of at most 2^bits
// colours; 24 asks for 24 bits. Counting the colours or reducing a palette reads the rows
// once from `path` first (nothing is kept but the colours); *readAll tells whether that
// reading happened.
bool planColours(const std::string& path, FileKind kind, const SourceShape& shape,
                 int32_t requestedBits, ColourPlan* plan, bool* readAll, std::string* error);

}  // namespace host
