#include "host/page_chunks.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "iff/byte_order.h"
#include "iff/group_header.h"
#include "ilbm/reader/deep_layout.h"
#include "ilbm/ilbm_layout.h"

namespace host {

namespace {

constexpr uint32_t CAMG_HIRES = 0x8000;
constexpr uint32_t CAMG_SUPER_HIRES = 0x20;
constexpr uint32_t CAMG_INTERLACE = 0x4;

constexpr uint8_t MASKING_TRANSPARENT_COLOUR = 2;

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool readAt(std::FILE* file, int64_t position, uint8_t* bytes, size_t count) {
    return std::fseek(file, long(position), SEEK_SET) == 0 &&
           std::fread(bytes, 1, count, file) == count;
}

}  // namespace

bool findPageGroup(std::FILE* file, uint32_t page, int64_t* start, int64_t* end, uint32_t* type) {
    uint8_t bytes[GROUP_HEADER_LENGTH];
    if (!readAt(file, 0, bytes, sizeof bytes)) return false;
    GroupHeader outer = decodeGroupHeader(bytes);
    const int64_t outerEnd = CHUNK_HEADER_LENGTH + int64_t(outer.size);
    if (outer.identifier == ID_FORM) {
        *start = 0;
        *end = outerEnd;
        if (type != nullptr) *type = outer.type;
        return page <= 1;
    }
    uint32_t seen = 0;
    for (int64_t position = GROUP_HEADER_LENGTH; position + GROUP_HEADER_LENGTH <= outerEnd;) {
        if (!readAt(file, position, bytes, sizeof bytes)) return false;
        const GroupHeader item = decodeGroupHeader(bytes);
        const int64_t next = position + CHUNK_HEADER_LENGTH + item.size + (item.size & 1u);
        if (item.identifier == ID_FORM && item.type == ID_ILBM && ++seen == page) {
            *start = position;
            *end = next;
            if (type != nullptr) *type = item.type;
            return true;
        }
        if (item.size < uint32_t(GROUP_TYPE_LENGTH)) return false;
        position = next;
    }
    return false;
}

namespace {

// The position of the bitmap header's data of page `page`; -1 when there is none.
int64_t bitmapHeaderAt(std::FILE* file, uint32_t page) {
    int64_t start = 0, end = 0;
    if (!findPageGroup(file, page, &start, &end)) return -1;
    for (int64_t position = start + GROUP_HEADER_LENGTH; position + CHUNK_HEADER_LENGTH <= end;) {
        uint8_t bytes[CHUNK_HEADER_LENGTH];
        if (!readAt(file, position, bytes, sizeof bytes)) return -1;
        const uint32_t id = readBE32(bytes), size = readBE32(bytes + HEADER_SIZE_OFFSET);
        if (id == ID_BMHD && size >= uint32_t(BITMAP_HEADER_LENGTH))
            return position + CHUNK_HEADER_LENGTH;
        if (id == ID_BODY || id == ID_BODY_LOWER) return -1;
        position += CHUNK_HEADER_LENGTH + int64_t(size) + (size & 1u);
    }
    return -1;
}

}  // namespace

bool markTransparentColour(const std::string& path, uint32_t page, uint32_t index) {
    const FileCloser file(std::fopen(path.c_str(), "r+b"), std::fclose);
    if (file == nullptr) return false;
    const int64_t header = bitmapHeaderAt(file.get(), page);
    if (header < 0) return false;
    const uint8_t masking = MASKING_TRANSPARENT_COLOUR;
    uint8_t transparent[2];
    writeBE16(transparent, index);
    return std::fseek(file.get(), long(header + BMHD_MASKING), SEEK_SET) == 0 &&
           std::fwrite(&masking, 1, 1, file.get()) == 1 &&
           std::fseek(file.get(), long(header + BMHD_TRANSPARENT), SEEK_SET) == 0 &&
           std::fwrite(transparent, 1, 2, file.get()) == 2 && std::fflush(file.get()) == 0;
}

namespace {

// The name of a DEEP pixel element type.
std::string elementName(uint32_t type) {
    static const char* const names[] = {"red",     "green",      "blue",      "alpha", "yellow",
                                        "cyan",    "magenta",    "black",     "mask",  "Z value",
                                        "opacity", "linear key", "binary key"};
    return type >= 1 && type <= 13 ? names[type - 1] : "element " + std::to_string(type);
}

// A DEEP page's pixel description: the bits of a pixel and the elements by name.
void readPixelElements(std::FILE* file, int64_t data, uint32_t size, PageChunks* chunks) {
    uint8_t count[DPEL_COUNT_LENGTH];
    if (size < sizeof count || !readAt(file, data, count, sizeof count)) return;
    chunks->planes = 0;
    chunks->pixelElements.clear();
    const uint32_t elements = readBE32(count);
    for (uint32_t i = 0; i < elements && DPEL_COUNT_LENGTH + (i + 1) * uint64_t(4) <= size; ++i) {
        uint8_t entry[DPEL_ENTRY_LENGTH];
        if (!readAt(file, data + DPEL_COUNT_LENGTH + i * int64_t(DPEL_ENTRY_LENGTH), entry,
                    sizeof entry))
            return;
        const uint32_t depth = readBE16(entry + 2);
        chunks->planes += int32_t(depth);
        if (!chunks->pixelElements.empty()) chunks->pixelElements += ", ";
        chunks->pixelElements += elementName(readBE16(entry));
        if (depth != 8) chunks->pixelElements += " of " + std::to_string(depth) + " bits";
    }
}

constexpr uint32_t ID_GRAB = fourCC("GRAB");
constexpr uint32_t ID_DPI = fourCC("DPI ");
constexpr uint32_t ID_DEST = fourCC("DEST");
constexpr uint32_t ID_SPRT = fourCC("SPRT");
constexpr uint32_t ID_CRNG = fourCC("CRNG");
constexpr uint32_t ID_DRNG = fourCC("DRNG");
constexpr uint32_t ID_CCRT = fourCC("CCRT");
constexpr uint32_t ID_ANNO = fourCC("ANNO");
constexpr uint32_t ID_NAME = fourCC("NAME");
constexpr uint32_t ID_AUTH = fourCC("AUTH");
constexpr uint32_t ID_COPYRIGHT = fourCC("(c) ");

// The data of a small chunk (at most `most` bytes of it, and no further than `end`).
std::vector<uint8_t> smallData(std::FILE* file, int64_t data, uint32_t size, int64_t end,
                               size_t most) {
    const int64_t room = std::max<int64_t>(0, end - data);
    std::vector<uint8_t> bytes(size_t(std::min<int64_t>({int64_t(size), room, int64_t(most)})));
    if (!bytes.empty() && !readAt(file, data, bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

// The chunks beside the picture, wherever they lie in the page.
void readExtra(std::FILE* file, uint32_t id, int64_t data, uint32_t size, int64_t end,
               uint32_t* textLeft, PageChunks* chunks) {
    if (id == ID_ANNO || id == ID_NAME || id == ID_AUTH || id == ID_COPYRIGHT) {
        TextChunk text;
        text.id = id;
        text.size = size;
        const std::vector<uint8_t> bytes =
            smallData(file, data, size, end, std::min(TEXT_CHUNK_LIMIT, *textLeft));
        text.bytes.assign(bytes.begin(), bytes.end());
        text.truncated = bytes.size() < size;
        *textLeft -= uint32_t(bytes.size());
        chunks->texts.push_back(std::move(text));
        return;
    }
    if (id == ID_CRNG || id == ID_DRNG || id == ID_CCRT) {
        ++chunks->rangeCount;
        if (chunks->ranges.size() >= RANGE_LIMIT) return;
        // A DRNG holds at most 255 colours and 255 registers after its 8 bytes.
        const std::vector<uint8_t> bytes = smallData(file, data, size, end, 8 + 255 * 6);
        ColourRange range;
        const bool read = id == ID_CRNG   ? decodeCrng(bytes.data(), bytes.size(), &range)
                          : id == ID_DRNG ? decodeDrng(bytes.data(), bytes.size(), &range)
                                          : decodeCcrt(bytes.data(), bytes.size(), &range);
        if (read) chunks->ranges.push_back(std::move(range));
        return;
    }
    const std::vector<uint8_t> bytes = smallData(file, data, size, end, 8);
    if (id == ID_GRAB && bytes.size() >= 4) {
        chunks->hasGrab = true;
        chunks->grabX = int16_t(readBE16(bytes.data()));
        chunks->grabY = int16_t(readBE16(bytes.data() + 2));
    } else if (id == ID_DPI && bytes.size() >= 4) {
        chunks->hasDpi = true;
        chunks->xDpi = readBE16(bytes.data());
        chunks->yDpi = readBE16(bytes.data() + 2);
    } else if (id == ID_DEST && bytes.size() >= 8) {
        chunks->hasDest = true;
        chunks->destDepth = bytes[0];
        chunks->planePick = readBE16(bytes.data() + 2);
        chunks->planeOnOff = readBE16(bytes.data() + 4);
        chunks->planeMask = readBE16(bytes.data() + 6);
    } else if (id == ID_SPRT && bytes.size() >= 2) {
        chunks->hasSprite = true;
        chunks->spritePrecedence = readBE16(bytes.data());
    }
}

// Reads the chunks of the page whose group spans `start` to `end`: the picture's own up to its
// image data, every chunk's place, and the chunks beside the picture wherever they are.
bool readChunksIn(std::FILE* file, int64_t start, int64_t end, PageChunks* chunks) {
    bool header = false, beforeImage = true;
    uint32_t textLeft = PAGE_TEXT_LIMIT;
    for (int64_t position = start + GROUP_HEADER_LENGTH; position + CHUNK_HEADER_LENGTH <= end;) {
        uint8_t bytes[CHUNK_HEADER_LENGTH];
        if (!readAt(file, position, bytes, sizeof bytes)) break;
        const uint32_t id = readBE32(bytes), size = readBE32(bytes + HEADER_SIZE_OFFSET);
        const int64_t data = position + CHUNK_HEADER_LENGTH;
        ++chunks->chunkCount;
        if (chunks->chunks.size() < LISTED_CHUNK_LIMIT)
            chunks->chunks.push_back({id, size, position});
        if (id == ID_BODY || id == ID_BODY_LOWER || id == ID_DBOD) beforeImage = false;
        readExtra(file, id, data, size, end, &textLeft, chunks);
        if (!beforeImage) {
            // Only the chunks beside the picture are read after its image data.
        } else if (id == ID_DGBL && size >= uint32_t(DGBL_LENGTH)) {
            uint8_t global[DGBL_LENGTH];
            if (!readAt(file, data, global, sizeof global)) return false;
            header = true;
            chunks->compression = readBE16(global + DGBL_COMPRESSION);
            chunks->xAspect = global[DGBL_X_ASPECT];
            chunks->yAspect = global[DGBL_Y_ASPECT];
        } else if (id == ID_DPEL) {
            readPixelElements(file, data, size, chunks);
        } else if (id == ID_BMHD && size >= uint32_t(BITMAP_HEADER_LENGTH)) {
            uint8_t bmhd[BITMAP_HEADER_LENGTH];
            if (!readAt(file, data, bmhd, sizeof bmhd)) return false;
            header = true;
            chunks->planes = bmhd[BMHD_PLANES];
            chunks->maskingByte = bmhd[BMHD_MASKING];
            chunks->masking =
                bmhd[BMHD_MASKING] <= 3 ? Masking(bmhd[BMHD_MASKING]) : Masking::Other;
            chunks->compression = bmhd[BMHD_COMPRESSION];
            chunks->transparentColour = readBE16(bmhd + BMHD_TRANSPARENT);
            chunks->xAspect = bmhd[BMHD_X_ASPECT];
            chunks->yAspect = bmhd[BMHD_Y_ASPECT];
        } else if ((id == ID_CAMG || id == ID_CAMG_LOWER) &&
                   size >= uint32_t(DISPLAY_MODE_LENGTH)) {
            uint8_t mode[DISPLAY_MODE_LENGTH];
            if (readAt(file, data, mode, sizeof mode)) {
                chunks->hasDisplayModes = true;
                chunks->displayModes = readBE32(mode);
            }
        } else if (id == ID_SHAM) {
            chunks->lineTables = true;
        } else if (id == ID_CMAP || id == ID_CMAP_LOWER) {
            chunks->mapColours = int32_t(size / COLOR_MAP_ENTRY_LENGTH);
        }
        position = data + int64_t(size) + (size & 1u);
    }
    for (ColourRange& range : chunks->ranges) judgeRange(&range, chunks->registers());
    return header;
}

}  // namespace

bool readPageChunks(const std::string& path, uint32_t page, PageChunks* chunks) {
    const FileCloser file(std::fopen(path.c_str(), "rb"), std::fclose);
    int64_t start = 0, end = 0;
    return file != nullptr && findPageGroup(file.get(), page, &start, &end) &&
           readChunksIn(file.get(), start, end, chunks);
}

bool findPageGroup(const std::string& path, uint32_t page, int64_t* start, int64_t* end) {
    const FileCloser file(std::fopen(path.c_str(), "rb"), std::fclose);
    return file != nullptr && findPageGroup(file.get(), page, start, end);
}

void readEveryPageChunks(const std::string& path, std::vector<PageChunks>* chunks,
                         std::vector<bool>* found) {
    found->assign(chunks->size(), false);
    const FileCloser file(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t bytes[GROUP_HEADER_LENGTH];
    if (file == nullptr || chunks->empty() || !readAt(file.get(), 0, bytes, sizeof bytes)) return;
    const GroupHeader outer = decodeGroupHeader(bytes);
    const int64_t outerEnd = CHUNK_HEADER_LENGTH + int64_t(outer.size);
    if (outer.identifier == ID_FORM) {
        (*found)[0] = readChunksIn(file.get(), 0, outerEnd, &(*chunks)[0]);
        return;
    }
    // The items in order, as findPage steps them, each page read on the way.
    size_t seen = 0;
    for (int64_t position = GROUP_HEADER_LENGTH;
         seen < chunks->size() && position + GROUP_HEADER_LENGTH <= outerEnd;) {
        if (!readAt(file.get(), position, bytes, sizeof bytes)) return;
        const GroupHeader item = decodeGroupHeader(bytes);
        const int64_t next = position + CHUNK_HEADER_LENGTH + item.size + (item.size & 1u);
        if (item.identifier == ID_FORM && item.type == ID_ILBM) {
            (*found)[seen] = readChunksIn(file.get(), position, next, &(*chunks)[seen]);
            ++seen;
        }
        if (item.size < uint32_t(GROUP_TYPE_LENGTH)) return;
        position = next;
    }
}

int32_t PageChunks::registers() const {
    if (!pixelElements.empty() || planes < 1 || planes > 8) return 0;
    if (hasDisplayModes && (displayModes & CAMG_HAM) != 0) return planes == 6 ? 16 : 64;
    return int32_t(1) << planes;
}

std::string maskingName(const PageChunks& chunks) {
    switch (chunks.masking) {
        case Masking::None:
            return "none";
        case Masking::MaskPlane:
            return "mask plane";
        case Masking::TransparentColour:
            return "transparent colour";
        case Masking::Lasso:
            return "lasso";
        case Masking::Other:
            break;
    }
    return "masking " + std::to_string(chunks.maskingByte);
}

std::vector<std::string> displayModeNames(const PageChunks& chunks) {
    std::vector<std::string> names;
    if (!chunks.hasDisplayModes) return names;
    const uint32_t modes = chunks.displayModes;
    if (modes & CAMG_HAM)
        names.push_back(chunks.planes == 8 ? "HAM8" : chunks.planes == 6 ? "HAM6" : "HAM");
    if ((modes & CAMG_HAM) && chunks.lineTables) names.push_back("SHAM");
    if (modes & CAMG_EXTRA_HALFBRITE) names.push_back("EHB");
    if (modes & CAMG_HIRES) names.push_back("hires");
    if (modes & CAMG_SUPER_HIRES) names.push_back("super-hires");
    if (modes & CAMG_INTERLACE) names.push_back("interlace");
    return names;
}

}  // namespace host
