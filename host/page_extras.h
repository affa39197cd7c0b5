// What a page is given beside its pixels when an image becomes a page: the pixel aspect of its
// bitmap header and whole chunks written before its image data (DPI , ANNO, NAME, AUTH,
// "(c) "), through fltSaveExtended. A page given nothing is written by fltSave as before.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/save_extras.h"
#include "host/formats/image_shape.h"

namespace host {

struct PageExtras {
    int32_t xAspect = 0, yAspect = 0;  // 1 to 255 each; 0 leaves the writer's 1:1
    std::vector<uint8_t> chunks;       // whole chunks, each with its pad byte after odd data

    bool hasAspect() const { return xAspect > 0 && yAspect > 0; }
    bool empty() const { return !hasAspect() && chunks.empty(); }
};

// Appends the chunk `id` holding `data`, with its pad byte after odd data.
void appendChunk(std::vector<uint8_t>* chunks, uint32_t id, const std::string& data);

// What an image's notes give a page: their aspect unless it is square (as the writer writes
// it), their resolution as a DPI chunk, and each text as the chunk of its key, in the bytes
// chunk_text.h reads back as that text.
PageExtras pageExtrasFor(const PictureNotes& notes);

// The record fltSaveExtended takes for `extras`, which it points into.
FltSaveExtras saveExtrasFor(const PageExtras& extras);

}  // namespace host
