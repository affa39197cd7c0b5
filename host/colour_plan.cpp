#include "host/colour_plan.h"

#include <cstring>

#include "host/formats/image_shape.h"
#include "host/row_pass.h"

namespace host {

namespace {

uint32_t rgbOf(const uint8_t* bgr) {
    return uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}
uint32_t rgbOf(const KernelColor& c) {
    return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}
KernelColor colourOf(uint32_t rgb) {
    return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

std::string tooManyColours(uint64_t colours, int32_t bits) {
    return "the image has " + std::to_string(colours) + " colours, more than the " +
           std::to_string(1u << bits) + " that " + std::to_string(bits) +
           (bits == 1 ? " bit holds" : " bits hold") +
           " (ask for more bits, or leave out --bits for a 24-bit page)";
}

// RGB image to at most 2^bits colours, or with `bits` 0 to the fewest planes that hold its
// colours when it has at most 256 (else 24 bits): counts every distinct colour (a bit per
// possible colour, 2 MiB whatever the image size) and keeps the first ones in the order met.
bool planFromColours(const std::string& path, FileKind kind, const SourceShape& shape, int32_t bits,
                     ColourPlan* plan, std::string* error) {
    std::vector<uint64_t> seen(size_t(1) << 18, 0);
    uint64_t distinct = 0;
    const size_t limit = size_t(1) << (bits == 0 ? 8 : bits);
    plan->palette.clear();
    plan->lookup.clear();
    const bool read = passOverRows(
        path, kind, shape,
        [&](const uint8_t* row) {
            // Asked for the fewest planes, the count stops at the first colour too many.
            for (int32_t x = 0; x < shape.width && (bits != 0 || distinct <= limit); ++x) {
                const uint32_t rgb = rgbOf(row + 3 * size_t(x));
                uint64_t& word = seen[rgb >> 6];
                const uint64_t bit = uint64_t(1) << (rgb & 63);
                if (word & bit) continue;
                word |= bit;
                ++distinct;
                if (plan->palette.size() < limit) {
                    plan->lookup.emplace(rgb, uint8_t(plan->palette.size()));
                    plan->palette.push_back(colourOf(rgb));
                }
            }
        },
        error);
    if (!read) return false;
    if (distinct > limit && bits == 0) {
        plan->mapping = ColourPlan::Mapping::TrueColour;
        plan->bitsPerPixel = TRUE_COLOUR_BITS;
        plan->palette.clear();
        plan->lookup.clear();
        return true;
    }
    if (distinct > limit) {
        *error = tooManyColours(distinct, bits);
        return false;
    }
    plan->mapping = ColourPlan::Mapping::Lookup;
    plan->bitsPerPixel = bits == 0 ? bitsForColours(plan->palette.size()) : bits;
    return true;
}

// Palette image whose palette is larger than 2^bits: keeps the distinct colours its pixels
// use, when they fit.
bool planFromUsedEntries(const std::string& path, FileKind kind, const SourceShape& shape,
                         int32_t bits, ColourPlan* plan, std::string* error) {
    std::array<bool, 256> used{};
    if (!passOverRows(
            path, kind, shape,
            [&](const uint8_t* row) {
                for (int32_t x = 0; x < shape.width; ++x) used[row[x]] = true;
            },
            error))
        return false;
    std::unordered_map<uint32_t, uint8_t> indexOfColour;
    plan->palette.clear();
    for (size_t i = 0; i < used.size(); ++i) {
        if (!used[i]) continue;
        const uint32_t rgb = i < shape.palette.size() ? rgbOf(shape.palette[i]) : 0;
        const auto found = indexOfColour.find(rgb);
        if (found != indexOfColour.end()) {
            plan->remap[i] = found->second;
            continue;
        }
        const auto index = uint8_t(plan->palette.size());
        indexOfColour.emplace(rgb, index);
        plan->remap[i] = index;
        plan->palette.push_back(colourOf(rgb));
    }
    if (plan->palette.size() > (size_t(1) << bits)) {
        *error = tooManyColours(plan->palette.size(), bits);
        return false;
    }
    plan->mapping = ColourPlan::Mapping::Remapped;
    plan->bitsPerPixel = bits;
    return true;
}

}  // namespace

bool planColours(const std::string& path, FileKind kind, const SourceShape& shape,
                 int32_t requestedBits, ColourPlan* plan, bool* readAll, std::string* error) {
    *readAll = false;
    if (requestedBits == TRUE_COLOUR_BITS) {
        plan->mapping =
            shape.indexed ? ColourPlan::Mapping::Expanded : ColourPlan::Mapping::TrueColour;
        plan->bitsPerPixel = TRUE_COLOUR_BITS;
        plan->palette.clear();
        plan->sourcePalette = shape.palette;
        return true;
    }
    if (!shape.indexed) {
        *readAll = true;
        return planFromColours(path, kind, shape, requestedBits, plan, error);
    }
    const int32_t needed = bitsForColours(shape.palette.size());
    if (requestedBits == 0 || needed <= requestedBits) {
        plan->mapping = ColourPlan::Mapping::Indices;
        plan->bitsPerPixel = requestedBits == 0 ? needed : requestedBits;
        plan->palette = shape.palette;
        return true;
    }
    *readAll = true;
    return planFromUsedEntries(path, kind, shape, requestedBits, plan, error);
}

bool ColourPlan::packRow(const uint8_t* sourceRow, int32_t width, uint8_t* packed,
                         std::vector<uint8_t>* scratch) const {
    if (mapping == Mapping::TrueColour) {
        std::memcpy(packed, sourceRow, size_t(width) * 3);
        return true;
    }
    if (mapping == Mapping::Expanded) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t index = sourceRow[x];
            const KernelColor colour =
                index < sourcePalette.size() ? sourcePalette[index] : KernelColor{};
            packed[3 * size_t(x)] = colour.blue;
            packed[3 * size_t(x) + 1] = colour.green;
            packed[3 * size_t(x) + 2] = colour.red;
        }
        return true;
    }
    const uint8_t* indices = sourceRow;
    if (mapping != Mapping::Indices) {
        scratch->resize(size_t(width));
        for (int32_t x = 0; x < width; ++x) {
            if (mapping == Mapping::Remapped) {
                (*scratch)[size_t(x)] = remap[sourceRow[x]];
            } else {
                const auto found = lookup.find(rgbOf(sourceRow + 3 * size_t(x)));
                if (found == lookup.end()) return false;
                (*scratch)[size_t(x)] = found->second;
            }
        }
        indices = scratch->data();
    } else if (bitsPerPixel < 8) {
        for (int32_t x = 0; x < width; ++x)
            if (indices[x] >> bitsPerPixel) return false;
    }
    packIndices(indices, width, bitsPerPixel, packed);
    return true;
}

}  // namespace host
