// A small in-process host for tests: loads a page through fltInfo/fltLoad into memory and saves
// an in-memory image through fltSave with recording callbacks, as a real host would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/flt_exports.h"

namespace harness {

using Bytes = std::vector<uint8_t>;

struct StripCall {
    int32_t flags, firstRow, rowCount;
};

struct Loaded {
    int32_t infoResult = 0;  // fltInfo on the same page
    int32_t result = 0;      // fltLoad
    FltFileInfo info{};
    KernelBitmap bitmap{};  // palette, colorOrder, colorKind as fltLoad left them
    int32_t packedRowLength = 0;
    std::vector<Bytes> rows;  // every row delivered, in order
    std::vector<StripCall> calls;
    std::vector<KernelColor> palette;  // the palette's entries read back (empty when none)
};

// Runs fltInfo then fltLoad on a page. `stopAtRow` >= 0 makes the callback return
// `stopValue` for that row.
Loaded load(const std::string& path, uint32_t page = 1, int32_t stopAtRow = -1,
            int32_t stopValue = 0);

// Pixel (red, green, blue) of a loaded row, expanding indices through the loaded palette;
// 24-bit pixels are {blue, green, red} in bytes 0, 1, 2. False when it cannot be expanded.
bool rgbAt(const Loaded& image, int32_t x, int32_t y, uint8_t rgb[3]);
// The whole image as RGB triples, row by row (empty when it cannot be expanded).
Bytes toRgb(const Loaded& image);

struct SaveJob {
    int32_t width = 0, height = 0, bitmapBitsPerPixel = 8;
    int32_t colorOrder = 0;
    std::vector<Bytes> rows;           // packed rows at the request's bits per pixel
    std::vector<KernelColor> palette;  // entries for the palette block
    // Behaviour of the callbacks.
    int32_t beginResult = 1;
    int32_t stripStopAtRow = -1, stripStopValue = 0;
    uint32_t flagsToSetInBegin = 0;
    bool nullRowBuffer = false, nullPaletteBlock = false;
    // What the callbacks saw.
    int32_t beginCalls = 0, endCalls = 0;
    std::vector<int32_t> stripRows;
    std::vector<uint32_t> flagsSeen;  // begin, each strip, end
    int32_t bitsSeenByBegin = 0, rowsPerStripSeen = 0;
    int32_t orderSeenByBegin = -1;  // bitmap's colorOrder during the begin callback
    // The bitmap's own pixels (24 bits per pixel, 3 bytes each, rows of width * 3 bytes);
    // when not empty the bitmap points at them, so colour-order conversions show in them.
    Bytes bitmapPixels;
    Bytes pixelsSeenByBegin;      // bitmapPixels as the begin callback saw them
    int32_t orderSeenByEnd = -1;  // bitmap's colorOrder during the end callback
    int32_t orderAfterSave = -1;  // bitmap's colorOrder once fltSave returned
    // When set, the save goes through fltSaveExtended with these extras.
    const FltSaveExtras* extras = nullptr;
};

// Saves through fltSave. Returns fltSave's result; *requestFlags gets the flags after the call.
int32_t save(const std::string& path, SaveJob& job, int32_t format, int32_t bitsPerPixel,
             uint32_t flags = 0, uint32_t pageFlags = 0, uint32_t pageNumber = 0,
             uint32_t* requestFlags = nullptr);

// Packs one row of pixel values (indices or 0xRRGGBB for 24 bits) as the host hands rows over.
Bytes packRow(const std::vector<uint32_t>& pixels, int32_t bitsPerPixel);

}  // namespace harness
