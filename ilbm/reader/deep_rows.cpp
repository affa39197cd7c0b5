// Rows of FORM DEEP pages: chunky pixels of 3 or 4 bytes (deep_header.cpp has the layouts).
// The raw row holds the scanline's pixels as stored, filled by one of three sources:
//   stored: the pixels one after another, rows unpadded;
//   run-length: groups of whole pixels, a signed control byte each: n >= 0 copies the n + 1
//     pixels after it, n < 0 repeats the one pixel after it 1 - n times (-128 included, as the
//     other readers take it); a group may go on into the next scanline;
//   nibble deltas: each scanline holds one line per element, first to last, each line a
//     stream of 4-bit indices into the 16-entry delta table, high nibble first. A line starts
//     from 0; each index adds its delta to the value and gives the next pixel's element; an
//     index whose delta is 0 is followed by a count c, and the value repeats c + 1 times (no
//     further than the line's end). Each line ends on a byte boundary.
// The converter takes red, green and blue from each pixel to the host's 24-bit row; the
// fourth element is left out. Image data that end before the picture does give ERR_TRUNCATED.
#include <algorithm>
#include <cstring>

#include "codec/debug_assert.h"
#include "ilbm/reader/image_data.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_stages.h"

namespace {

constexpr int32_t NIBBLE_BITS = 4;

// Decodes one element's line from `in[0..available)` into every `step`-th byte of `out`;
// *consumed gets the bytes the line took.
[[nodiscard]] Result decodeDeltaLine(const DeepPage& deep, const uint8_t* in, int32_t available,
                                     uint8_t* out, int32_t step, int32_t width, int32_t* consumed) {
    int64_t nibble = 0;
    const int64_t nibbles = 2 * int64_t(available);
    auto next = [&]() {
        const uint8_t byte = in[nibble / 2];
        return (nibble++ % 2 == 0 ? byte >> NIBBLE_BITS : byte) & 0x0F;
    };
    uint32_t value = 0;
    for (int32_t x = 0; x < width;) {
        if (nibble >= nibbles) return ERR_TRUNCATED;
        const int32_t delta = deep.deltas[next()];
        if (delta != 0) {
            value += uint32_t(delta);
            out[int64_t(x++) * step] = uint8_t(value);
            continue;
        }
        if (nibble >= nibbles) return ERR_TRUNCATED;
        const int32_t repeat = std::min(next() + 1, width - x);
        for (int32_t i = 0; i < repeat; ++i) out[int64_t(x++) * step] = uint8_t(value);
    }
    *consumed = int32_t((nibble + 1) / 2);
    return SUCCESS;
}

}  // namespace

Result fillDeepStored(int32_t file, CodecState* state, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    return readImageData(file, ws, rawRow, state->width * ws->deep.elements);
}

Result fillDeepRuns(int32_t file, CodecState* state, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    DeepPage& deep = ws->deep;
    const int32_t unit = deep.elements;
    for (int32_t x = 0; x < state->width;) {
        if (deep.groupLeft == 0) {
            uint8_t control = 0;
            FLT_TRY(readImageData(file, ws, &control, 1));
            deep.groupIsRun = control >= 0x80 ? 1 : 0;
            deep.groupLeft = deep.groupIsRun ? 1 - int32_t(int8_t(control)) : control + 1;
            if (deep.groupIsRun) FLT_TRY(readImageData(file, ws, deep.runPixel, unit));
        }
        const int32_t count = std::min(deep.groupLeft, state->width - x);
        uint8_t* to = rawRow + int64_t(x) * unit;
        if (deep.groupIsRun) {
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(to + int64_t(i) * unit, deep.runPixel, size_t(unit));
        } else {
            FLT_TRY(readImageData(file, ws, to, count * unit));
        }
        deep.groupLeft -= count;
        x += count;
    }
    return SUCCESS;
}

Result fillDeepDeltas(int32_t file, CodecState* state, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    const DeepPage& deep = ws->deep;
    const int32_t width = state->width;
    // The line's bytes are read ahead after the pixels: a line takes at most a byte a pixel
    // (each pixel a zero delta and a count of 0).
    uint8_t* line = rawRow + int64_t(width) * deep.elements;
    const int32_t longest = width;
    ILBM_ASSERT(int64_t(width) * deep.elements + longest <= state->encodedRowLength);
    for (int32_t element = 0; element < deep.elements; ++element) {
        int32_t got = 0, consumed = 0;
        FLT_TRY(readImageDataAhead(file, ws, line, longest, &got));
        FLT_TRY(
            decodeDeltaLine(deep, line, got, rawRow + element, deep.elements, width, &consumed));
        FLT_TRY(handBackImageData(file, ws, got - consumed));
    }
    return SUCCESS;
}

Result convertDeep(CodecState* state, uint8_t* strip, uint8_t* rawRow) {
    const DeepPage& deep = readWorkspace(state)->deep;
    const int32_t unit = deep.elements;
    for (int32_t x = 0; x < state->width; ++x) {
        const uint8_t* pixel = rawRow + int64_t(x) * unit;
        // Blue, green, red, as every 24-bit row is delivered.
        strip[3 * int64_t(x)] = pixel[deep.blue];
        strip[3 * int64_t(x) + 1] = pixel[deep.green];
        strip[3 * int64_t(x) + 2] = pixel[deep.red];
    }
    const size_t used = 3 * size_t(state->width);
    std::memset(strip + used, 0, size_t(state->packedRowLength) - used);
    return SUCCESS;
}
