// What a save writes beside the pixels: the record that fltSaveExtended takes with the usual
// FltSaveRequest. A host that never calls fltSaveExtended never meets it, and fltSave writes
// exactly what it always wrote.
//
// The record is byte-packed and little-endian like the others (abi/host_records.h): on the
// 32-bit host ABI pointers are 4 bytes and the offsets asserted below are the exact layout; on
// 64-bit builds the fields keep their order and each pointer takes 8 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/call_convention.h"

// Which fields of FltSaveExtras count (its `fields`); a bit that is not listed here is refused,
// so that a host never takes a field this module does not know for written.
enum : uint32_t {
    EXTRA_DISPLAY_MODE = 0x1,  // displayMode: the CAMG value, in place of 0
    EXTRA_PLANES = 0x2,        // planeCount: the planes written, fewer than the pixels' bits
    EXTRA_COLOR_MAP = 0x4,     // colorCount entries of colorMap, in place of the palette block's
    EXTRA_ASPECT = 0x8,        // xAspect : yAspect, the pixel's width to its height, not 1 : 1
    EXTRA_CHUNKS = 0x10,       // whole chunks written after the colour map, before the body
    EXTRA_WHOLE_PAGE = 0x20,   // a complete FORM, written as it is in place of an encoded page
};
constexpr uint32_t EXTRA_KNOWN_FIELDS = 0x3F;

// Limits of the fields.
constexpr int32_t EXTRA_MAX_COLORS = 256;
constexpr int32_t EXTRA_MAX_ASPECT = 255;  // each aspect member is one byte of the bitmap header

#pragma pack(push, 1)

struct FltSaveExtras {
    // sizeof(FltSaveExtras) as the host was built with it; a smaller record is refused.
    uint32_t recordSize;  // 0x00
    uint32_t fields;      // 0x04: EXTRA_* bits
    // EXTRA_DISPLAY_MODE: written as the page's CAMG chunk (0x800 HAM, 0x80 extra half-brite,
    // 0x8000 hires, 0x4 interlace, ...). Without it the chunk holds 0, as fltSave writes it.
    uint32_t displayMode;  // 0x08
    // EXTRA_PLANES: 1 to the request's bitsPerPixel (1 to 8). The rows still come packed at
    // bitsPerPixel; each pixel's low planeCount bits are written (HAM6 and extra half-brite: 6
    // planes of 8-bit values), and a pixel with a bit set above them fails the save.
    int32_t planeCount;  // 0x0C
    // EXTRA_ASPECT: 1 to 255 each.
    int32_t xAspect;  // 0x10
    int32_t yAspect;  // 0x14
    // EXTRA_COLOR_MAP: 1 to 256 entries of 4 bytes {blue, green, red, unused}, as the palette
    // block holds them (16 base colours for HAM6, 64 for HAM8, 32 for extra half-brite). The
    // palette block is then not read and may be null. Not for pages of 24 planes.
    int32_t colorCount;       // 0x18
    const uint8_t* colorMap;  // 0x1C
    // EXTRA_CHUNKS: chunksLength bytes of whole chunks (identifier, size, data, a zero pad byte
    // after data of odd length), written in their order after the colour map. Each identifier
    // is four characters from 0x20 to 0x7E, not starting with a space, and none of the chunks
    // the writer writes itself (BMHD, CMAP, CAMG, BODY) nor a group (FORM, LIST, CAT , PROP).
    int32_t chunksLength;   // 0x20
    const uint8_t* chunks;  // 0x24
    // EXTRA_WHOLE_PAGE, alone: pageLength bytes of a complete FORM group of any type, its pad
    // byte included or not, written byte for byte (a pad byte added after an odd size) where an
    // encoded page would go, placed as the request's format, pageFlags and pageNumber say. Only
    // fileName, format, flags, pageFlags and pageNumber of the request are read: no callback is
    // called and the bitmap may be null. A multi-page file takes only FORM groups of type ILBM,
    // which alone are its pages.
    int32_t pageLength;   // 0x28
    const uint8_t* page;  // 0x2C
};

#pragma pack(pop)

#if FLT_HOST_ABI_32
static_assert(offsetof(FltSaveExtras, fields) == 0x04, "FltSaveExtras.fields");
static_assert(offsetof(FltSaveExtras, displayMode) == 0x08, "FltSaveExtras.displayMode");
static_assert(offsetof(FltSaveExtras, planeCount) == 0x0C, "FltSaveExtras.planeCount");
static_assert(offsetof(FltSaveExtras, xAspect) == 0x10, "FltSaveExtras.xAspect");
static_assert(offsetof(FltSaveExtras, yAspect) == 0x14, "FltSaveExtras.yAspect");
static_assert(offsetof(FltSaveExtras, colorCount) == 0x18, "FltSaveExtras.colorCount");
static_assert(offsetof(FltSaveExtras, colorMap) == 0x1C, "FltSaveExtras.colorMap");
static_assert(offsetof(FltSaveExtras, chunksLength) == 0x20, "FltSaveExtras.chunksLength");
static_assert(offsetof(FltSaveExtras, chunks) == 0x24, "FltSaveExtras.chunks");
static_assert(offsetof(FltSaveExtras, pageLength) == 0x28, "FltSaveExtras.pageLength");
static_assert(offsetof(FltSaveExtras, page) == 0x2C, "FltSaveExtras.page");
static_assert(sizeof(FltSaveExtras) == 0x30, "FltSaveExtras size");
#endif
