/*
 * Checks the optional extras of a save, then writes the page's chunks up to its body with them.
 * checkSaveExtras writes nothing: a whole page is checked as one FORM, while for pixels each field
 * counts only if its bit is set in `fields`. writeExtendedHeader takes the values with little
 * checking of its own, so checkSaveExtras has to have succeeded on the same extras first. Both get
 * the plane count from planesWritten, so the limits checked are those of the header written.
 */
#include "ilbm/writer/save_extras.h"

#include "codec/checked_io.h"
#include "iff/byte_order.h"
#include "iff/chunk_sequence.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/writer/chunk_writer.h"

namespace {

constexpr int32_t MAX_COLOR_MAP_BITS = 8;
constexpr uint8_t SQUARE_PIXEL_ASPECT = 1;

// The chunks the writer writes itself, and groups, which would end or split the page.
bool isWriterChunk(uint32_t id) {
    return id == ID_BMHD || id == ID_CMAP || id == ID_CAMG || id == ID_BODY || id == ID_FORM ||
           id == ID_LIST || id == ID_CAT || id == fourCC("PROP");
}

bool refuseWriterChunks(const ChunkView& chunk, void*) { return !isWriterChunk(chunk.identifier); }

// Of an ILBM page: whether a bitmap header of its full length comes before the image data.
struct IlbmChunks {
    bool header = false, body = false;
};

bool noteIlbmChunk(const ChunkView& chunk, void* context) {
    auto* seen = static_cast<IlbmChunks*>(context);
    // A header that follows the body does not count; one longer than the standard length does.
    if (chunk.identifier == ID_BMHD && !seen->body && chunk.size >= BITMAP_HEADER_LENGTH)
        seen->header = true;
    if (chunk.identifier == ID_BODY) seen->body = true;
    return true;
}

// A complete FORM group: its size field counts exactly the bytes given (a pad byte after an odd
// size may follow), its type and every chunk inside are well formed, and a page of type ILBM
// has its bitmap header and image data. Only ILBM pages are pages of a multi-page file.
Result checkWholePage(const uint8_t* page, int32_t length, int32_t format) {
    if (page == nullptr || length < GROUP_HEADER_LENGTH) return ERR_BAD_FORMAT;
    if (readBE32(page + HEADER_ID_OFFSET) != ID_FORM) return ERR_BAD_FORMAT;
    const uint32_t size = readBE32(page + HEADER_SIZE_OFFSET);
    // In 64 bits, since a size close to 2^32 plus the header would wrap. A size of 21 ends the
    // FORM at 29, so a length of 29 or 30 passes; a size of 20 accepts 28 alone.
    const int64_t formEnd = int64_t(CHUNK_HEADER_LENGTH) + size;
    if (size < uint32_t(GROUP_TYPE_LENGTH) ||
        !(length == formEnd || ((size & 1u) && length == formEnd + 1)))
        return ERR_BAD_FORMAT;
    const uint32_t type = readBE32(page + GROUP_TYPE_OFFSET);
    if (!validIdentifier(type)) return ERR_BAD_FORMAT;
    ChunkWalkRules rules;
    rules.padMustBeZero = false;  // pages come from files, pad bytes as other writers left them
    rules.lastMayLackPad = (size & 1u) != 0;
    IlbmChunks seen;
    // formEnd leaves the FORM's own pad byte out of the walk. Types other than ILBM get no
    // callback, so only their chunk structure is checked.
    if (!walkChunks(page + GROUP_HEADER_LENGTH, uint32_t(formEnd - GROUP_HEADER_LENGTH), rules,
                    type == ID_ILBM ? noteIlbmChunk : nullptr, &seen))
        return ERR_BAD_FORMAT;
    if (type == ID_ILBM && !(seen.header && seen.body)) return ERR_BAD_FORMAT;
    if (format == FORMAT_ILBM_CAT && type != ID_ILBM) return ERR_UNSUPPORTED;
    return SUCCESS;
}

}  // namespace

Result checkSaveExtras(const ExtrasParams* params) {
    const CodecState* state = params->state;
    const FltSaveExtras* extras = params->extras;
    // The record's size is checked before the fields behind it are read; a larger record passes.
    if (extras == nullptr || extras->recordSize < sizeof(FltSaveExtras)) return ERR_UNSUPPORTED;
    const uint32_t fields = extras->fields;
    if ((fields & ~EXTRA_KNOWN_FIELDS) != 0) return ERR_UNSUPPORTED;
    if (fields & EXTRA_WHOLE_PAGE) {
        if (fields != EXTRA_WHOLE_PAGE) return ERR_UNSUPPORTED;
        return checkWholePage(extras->page, extras->pageLength, state->format);
    }

    const int32_t bits = state->bitsPerPixel;
    const int32_t planes = planesWritten(*state, *extras);
    if (fields & EXTRA_PLANES) {
        // Pixels of 24 bits must keep all 24 planes; pixels of 8 bits may keep 1 to 8.
        const bool fits =
            bits > MAX_COLOR_MAP_BITS ? planes == bits : planes >= 1 && planes <= bits;
        if (!fits) return ERR_BAD_BITS_PER_PIXEL;
    }
    if (fields & EXTRA_COLOR_MAP) {
        if (planes > MAX_COLOR_MAP_BITS) return ERR_UNSUPPORTED;
        // The count need not match the planes: 3 colours beside 4 planes pass.
        if (extras->colorCount < 1 || extras->colorCount > EXTRA_MAX_COLORS ||
            extras->colorMap == nullptr)
            return ERR_BAD_FORMAT;
    }
    if (fields & EXTRA_ASPECT) {
        const auto inRange = [](int32_t member) {
            return member >= 1 && member <= EXTRA_MAX_ASPECT;
        };
        // writeExtendedHeader narrows both to one byte, so the range has to be settled here.
        if (!inRange(extras->xAspect) || !inRange(extras->yAspect)) return ERR_BAD_FORMAT;
    }
    if (fields & EXTRA_CHUNKS) {
        const int32_t length = extras->chunksLength;
        // An empty list may come with a null pointer. A negative length has to be refused before
        // the cast to uint32_t below, which would make it huge.
        if (length < 0 || (length > 0 && extras->chunks == nullptr)) return ERR_BAD_FORMAT;
        if (length > 0 &&
            !walkChunks(extras->chunks, uint32_t(length), ChunkWalkRules{}, refuseWriterChunks))
            return ERR_BAD_FORMAT;
    }
    return SUCCESS;
}

Result writeExtendedHeader(int32_t file, ExtrasParams* params) {
    CodecState* state = params->state;
    const FltSaveExtras& extras = *params->extras;
    const uint32_t fields = extras.fields;
    PageHeaderValues values{planesWritten(*state, extras), 0, SQUARE_PIXEL_ASPECT,
                            SQUARE_PIXEL_ASPECT};
    if (fields & EXTRA_DISPLAY_MODE) values.displayMode = extras.displayMode;
    if (fields & EXTRA_ASPECT) {
        values.xAspect = uint8_t(extras.xAspect);
        values.yAspect = uint8_t(extras.yAspect);
    }
    FLT_TRY(writeFormHeaders(file, state, values));
    if (values.planes <= MAX_COLOR_MAP_BITS) {
        if (fields & EXTRA_COLOR_MAP) {
            FLT_TRY(writeColorMap(file, extras.colorMap, extras.colorCount));
        } else {
            const auto* block = reinterpret_cast<const uint8_t*>(params->paletteBlock);
            if (block == nullptr || values.planes < 1) return ERR_BAD_FORMAT;
            // The count follows the planes written, not the pixel depth: 8-bit pixels saved in 5
            // planes get 32 entries.
            FLT_TRY(writeColorMap(file, block + PALETTE_BLOCK_ENTRIES_OFFSET, 1 << values.planes));
        }
    }
    if ((fields & EXTRA_CHUNKS) && extras.chunksLength > 0)
        return writeExactly(file, extras.chunks, extras.chunksLength);
    return SUCCESS;
}
