/*
 * Walks the chunks of the first picture group in the spool and turns its aspect, resolution and
 * text into key and value pairs. The group's bounds are found first, then one pass over its chunks
 * gathers values, and the resolution is settled only after that pass, since it weighs two chunks
 * that may come in either order. Bytes the spool no longer holds end the walk or skip a chunk, so
 * a partial result is normal.
 */
#include "gdkpixbuf/page_notes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "host/formats/chunk_text.h"
#include "iff/iff_layout.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/reader/deep_layout.h"

namespace {

constexpr int32_t BASE_DPI = 72;
// The most text bytes read from one chunk.
constexpr uint32_t TEXT_LIMIT = uint32_t(1) << 20;

// Big-endian, as IFF stores its numbers; widening each byte before the shift keeps a high top byte
// out of the sign bit.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// All or nothing: unless the whole range is held, nothing is copied and `out` keeps its old
// contents.
bool readHeld(const ByteSpool& spool, int64_t position, uint8_t* out, size_t count) {
    if (position < 0 || !spool.holds(position, int64_t(count))) return false;
    spool.copyOut(position, out, count);
    return true;
}

bool isPictureType(uint32_t type) {
    return type == ID_ILBM || type == ID_PBM || type == ID_ACBM || type == ID_RGBN ||
           type == ID_RGB8 || type == ID_DEEP;
}

// The start and end of page 1's group; false when it is not found among the held bytes.
bool firstPage(const ByteSpool& spool, int64_t* start, int64_t* end) {
    uint8_t header[12];
    if (!readHeld(spool, 0, header, sizeof header)) return false;
    // The size field leaves out the 8 bytes of id and size; 64-bit sums keep a size near 4 GiB
    // from wrapping.
    const int64_t outerEnd = 8 + int64_t(be32(header + 4));
    if (be32(header) == ID_FORM) {
        *start = 0;
        *end = outerEnd;
        return true;
    }
    if (be32(header) != ID_CAT) return false;
    for (int64_t position = 12; position + 12 <= outerEnd;) {
        if (!readHeld(spool, position, header, sizeof header)) return false;
        const uint32_t size = be32(header + 4);
        // Chunks are padded to even length: a size of 5 takes 8 + 5 + 1 = 14 bytes.
        const int64_t next = position + 8 + int64_t(size) + (size & 1u);
        if (be32(header) == ID_FORM && isPictureType(be32(header + 8))) {
            *start = position;
            *end = next;
            return true;
        }
        position = next;
    }
    return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> pageNotes(const ByteSpool& spool) {
    std::vector<std::pair<std::string, std::string>> notes;
    int64_t start = 0, end = 0;
    if (!firstPage(spool, &start, &end)) return notes;
    int32_t xAspect = 0, yAspect = 0, xDpi = 0, yDpi = 0;
    std::map<std::string, std::string> texts;
    std::vector<std::string> order;
    for (int64_t position = start + 12; position + 8 <= end;) {
        uint8_t header[8];
        if (!readHeld(spool, position, header, sizeof header)) break;
        const uint32_t id = be32(header), size = be32(header + 4);
        const int64_t data = position + 8;
        uint8_t bytes[20];
        if (id == ID_BMHD && readHeld(spool, data, bytes, 20)) {
            xAspect = bytes[14];
            yAspect = bytes[15];
        } else if (id == fourCC("DPI ") && readHeld(spool, data, bytes, 4)) {
            xDpi = bytes[0] << 8 | bytes[1];
            yDpi = bytes[2] << 8 | bytes[3];
        } else if (const char* key = host::textKeyFor(id)) {
            // Longer text is cut at the limit, yet the step to the next chunk still uses the full
            // size.
            std::string raw(std::min(size, TEXT_LIMIT), '\0');
            if (readHeld(spool, data, reinterpret_cast<uint8_t*>(&raw[0]), raw.size())) {
                const std::string text = host::utf8Of(host::decodeChunkText(raw));
                const std::string option = std::string("tEXt::") + key;
                if (texts.count(option) == 0) order.push_back(option);
                std::string& value = texts[option];
                if (!value.empty()) value += '\n';
                value += text;
            }
        }
        // Image data is stepped over by its size alone, so it may already be discarded.
        position = data + int64_t(size) + (size & 1u);
    }
    const bool aspect = xAspect > 0 && yAspect > 0;
    // Agreement is exact: for 10:11 pixels 110 by 100 passes (1100 = 1100), while 79 by 72 does
    // not (790, 792).
    if (xDpi > 0 && yDpi > 0 && (!aspect || int64_t(xDpi) * xAspect == int64_t(yDpi) * yAspect)) {
        notes.emplace_back("x-dpi", std::to_string(xDpi));
        notes.emplace_back("y-dpi", std::to_string(yDpi));
    } else if (aspect && xAspect != yAspect) {
        // Dots per inch go inversely with a pixel's size along the axis.
        const int32_t longer = std::max(xAspect, yAspect);
        const auto along = [&](int32_t side) {
            // Rounds to nearest: for 10:11, x is (1584 + 10) / 20 = 79 and y is (1584 + 11) / 22 =
            // 72.
            return std::to_string((BASE_DPI * longer * 2 + side) / (2 * side));
        };
        notes.emplace_back("x-dpi", along(xAspect));
        notes.emplace_back("y-dpi", along(yAspect));
    }
    // The map sorts by key, so `order` restores the order of first appearance.
    for (const std::string& option : order) notes.emplace_back(option, texts[option]);
    return notes;
}
