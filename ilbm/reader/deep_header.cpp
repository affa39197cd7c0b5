// The chunks of a FORM DEEP page (deep_header.h). The layouts read are the ones in circulation:
// red, green and blue of 8 bits each, in that order or blue first, and optionally a fourth
// element of 8 bits (alpha, a mask or a Z value), which is left out of the delivered pixels.
// Three-element pixels are stored; four-element ones may also be packed in runs of pixels or
// as nibble deltas. The picture's size is the location's when there is one, else the display's.
#include "ilbm/reader/deep_header.h"

#include <cstring>

#include "codec/checked_math.h"
#include "iff/byte_order.h"

namespace {

constexpr uint16_t ELEMENT_DEPTH = 8;
// A run-length group repeats one pixel up to 129 times (a control byte of -128 included).
constexpr uint64_t LONGEST_RUN = 129;
// A nibble-delta line takes at least a byte per 16 pixels: a zero delta and its count.
constexpr uint64_t PIXELS_PER_DELTA_BYTE = 16;

// Reads the pixel description: which byte of a pixel holds each component, when it is one of
// the layouts read.
[[nodiscard]] Result takeElements(DeepPage* deep, const uint8_t* bytes, uint32_t size) {
    if (size < uint32_t(DPEL_COUNT_LENGTH)) return ERR_DAMAGED;
    const uint32_t count = readBE32(bytes);
    if (uint64_t(size) < DPEL_COUNT_LENGTH + uint64_t(count) * DPEL_ENTRY_LENGTH)
        return ERR_DAMAGED;
    deep->haveElements = 1;
    deep->readable = 0;
    if (count < 3 || count > uint32_t(DEEP_MAX_ELEMENTS)) return SUCCESS;
    deep->elements = uint8_t(count);
    uint16_t types[DEEP_MAX_ELEMENTS] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + DPEL_COUNT_LENGTH + i * DPEL_ENTRY_LENGTH;
        types[i] = uint16_t(readBE16(entry));
        if (readBE16(entry + 2) != ELEMENT_DEPTH) return SUCCESS;
    }
    const bool redFirst = types[0] == DEEP_ELEMENT_RED && types[2] == DEEP_ELEMENT_BLUE;
    const bool blueFirst = types[0] == DEEP_ELEMENT_BLUE && types[2] == DEEP_ELEMENT_RED;
    // Blue first is read with a fourth element only, as the other readers take it.
    if (types[1] != DEEP_ELEMENT_GREEN || !(redFirst || (blueFirst && count == 4))) return SUCCESS;
    deep->red = redFirst ? 0 : 2;
    deep->green = 1;
    deep->blue = redFirst ? 2 : 0;
    deep->readable = 1;
    return SUCCESS;
}

}  // namespace

bool isDeepChunk(uint32_t id) {
    return id == ID_DGBL || id == ID_DPEL || id == ID_DLOC || id == ID_TVDC;
}

Result takeDeepChunk(DeepPage* deep, uint32_t id, const uint8_t* bytes, uint32_t size) {
    switch (id) {
        case ID_DGBL:
            if (size < uint32_t(DGBL_LENGTH)) return ERR_DAMAGED;
            deep->globalWidth = uint16_t(readBE16(bytes + DGBL_WIDTH));
            deep->globalHeight = uint16_t(readBE16(bytes + DGBL_HEIGHT));
            deep->compression = uint16_t(readBE16(bytes + DGBL_COMPRESSION));
            deep->haveGlobal = 1;
            return SUCCESS;
        case ID_DLOC:
            if (size < uint32_t(DLOC_LENGTH)) return ERR_DAMAGED;
            deep->width = uint16_t(readBE16(bytes + DLOC_WIDTH));
            deep->height = uint16_t(readBE16(bytes + DLOC_HEIGHT));
            deep->haveLocation = 1;
            return SUCCESS;
        case ID_TVDC:
            if (size < uint32_t(DELTA_TABLE_LENGTH)) return ERR_DAMAGED;
            for (int32_t i = 0; i < DELTA_TABLE_ENTRIES; ++i)
                deep->deltas[i] = int16_t(readBE16(bytes + 2 * i));
            return SUCCESS;
        default:  // ID_DPEL
            return takeElements(deep, bytes, size);
    }
}

Result finishDeepHeader(ReadWorkspace* ws) {
    const DeepPage& deep = ws->deep;
    if (!deep.haveGlobal || !deep.haveElements) return ERR_DAMAGED;
    const uint32_t width = deep.haveLocation ? deep.width : deep.globalWidth;
    const uint32_t height = deep.haveLocation ? deep.height : deep.globalHeight;
    if (width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION) return ERR_TOO_LARGE;
    if (!deep.readable) return ERR_UNSUPPORTED;
    switch (deep.compression) {
        case DEEP_COMPRESSION_NONE:
            break;
        case DEEP_COMPRESSION_RUNS:
        case DEEP_COMPRESSION_DELTAS:
            if (deep.elements != DEEP_MAX_ELEMENTS) return ERR_UNSUPPORTED;
            break;
        case DEEP_COMPRESSION_HUFFMAN:
        case DEEP_COMPRESSION_DYNAMIC_HUFFMAN:
        case DEEP_COMPRESSION_JPEG:
            return ERR_UNSUPPORTED;
        default:
            return deep.compression <= UINT8_MAX ? compressionRefusal(deep.compression)
                                                 : ERR_UNSUPPORTED;
    }
    uint8_t* bmhd = ws->bitmapHeader;
    std::memset(bmhd, 0, BITMAP_HEADER_LENGTH);
    writeBE16(bmhd + BMHD_WIDTH, uint16_t(width));
    writeBE16(bmhd + BMHD_HEIGHT, uint16_t(height));
    bmhd[BMHD_PLANES] = uint8_t(8 * deep.elements);
    bmhd[BMHD_COMPRESSION] = uint8_t(deep.compression);
    return SUCCESS;
}

int64_t deepScanlineLength(const DeepPage& deep, int32_t width) {
    const int64_t pixels = int64_t(width) * deep.elements;
    return deep.compression == DEEP_COMPRESSION_DELTAS ? pixels + width : pixels;
}

uint64_t deepSmallestData(const DeepPage& deep, int32_t width, int32_t height) {
    const uint64_t pixels = uint64_t(width) * uint64_t(height);  // at most 64000 x 64000
    switch (deep.compression) {
        case DEEP_COMPRESSION_RUNS:
            return (1 + uint64_t(deep.elements)) * ((pixels + LONGEST_RUN - 1) / LONGEST_RUN);
        case DEEP_COMPRESSION_DELTAS:
            return uint64_t(height) * deep.elements *
                   ((uint64_t(width) + PIXELS_PER_DELTA_BYTE - 1) / PIXELS_PER_DELTA_BYTE);
        default:
            return pixels * deep.elements;
    }
}
