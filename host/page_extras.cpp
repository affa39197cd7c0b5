/*
 * Turns the notes read from an image into a page's extras, and the extras into the record handed
 * to the module. Chunks are laid end to end in one byte buffer. The record only borrows that
 * buffer, so the PageExtras must stay alive and unchanged until the save has run.
 */
#include "host/page_extras.h"

#include "iff/byte_order.h"
#include "iff/iff_layout.h"

namespace host {

namespace {

constexpr uint32_t ID_DPI = fourCC("DPI ");

}  // namespace

void appendChunk(std::vector<uint8_t>* chunks, uint32_t id, const std::string& data) {
    uint8_t header[CHUNK_HEADER_LENGTH];
    writeBE32(header, id);
    writeBE32(header + HEADER_SIZE_OFFSET, uint32_t(data.size()));
    chunks->insert(chunks->end(), header, header + sizeof header);
    chunks->insert(chunks->end(), data.begin(), data.end());
    // The size field counts the data alone: three bytes of text are stored with size 3 but take
    // four bytes after the header.
    if (data.size() & 1u) chunks->push_back(0);
}

PageExtras pageExtrasFor(const PictureNotes& notes) {
    PageExtras extras;
    // An aspect of 10:10 is left at 0:0, so by itself it does not call for an extended save.
    if (notes.xAspect > 0 && notes.yAspect > 0 && notes.xAspect != notes.yAspect) {
        extras.xAspect = notes.xAspect;
        extras.yAspect = notes.yAspect;
    }
    if (notes.xDpi > 0 && notes.yDpi > 0) {
        uint8_t dpi[4];
        writeBE16(dpi, uint32_t(notes.xDpi));
        writeBE16(dpi + 2, uint32_t(notes.yDpi));
        appendChunk(&extras.chunks, ID_DPI, std::string(dpi, dpi + sizeof dpi));
    }
    for (const PictureNotes::Text& note : notes.texts) {
        // Id 0 marks a text that has no chunk to go into; it is left out.
        const uint32_t id = note.key != nullptr ? chunkIdForKey(note.key) : 0;
        const std::string bytes = chunkBytesOf(note.text);
        if (id != 0 && !bytes.empty()) appendChunk(&extras.chunks, id, bytes);
    }
    return extras;
}

FltSaveExtras saveExtrasFor(const PageExtras& extras) {
    FltSaveExtras record{};
    record.recordSize = sizeof record;
    if (extras.hasAspect()) {
        record.fields |= EXTRA_ASPECT;
        record.xAspect = extras.xAspect;
        record.yAspect = extras.yAspect;
    }
    if (!extras.chunks.empty()) {
        record.fields |= EXTRA_CHUNKS;
        record.chunks = extras.chunks.data();
        record.chunksLength = int32_t(extras.chunks.size());
    }
    return record;
}

}  // namespace host
