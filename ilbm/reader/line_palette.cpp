// Colours that change line by line (SHAM and CTBL chunks).
//
// The header keeps the chunk's place; the tables that lines use are read once, before the first
// line, so a load reads the chunk in one call. A table's
// colours are words of 4 bits of red, green and blue (the top 4 bits unused), each component
// brought to 0-255 by repeating its 4 bits. A SHAM chunk starts with a version word; on an
// interlaced page (display mode flag 0x4) each of its tables serves two lines. A CTBL chunk has
// no version word and a table for every line.
#include "ilbm/reader/line_palette.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "iff/byte_order.h"
#include "ilbm/reader/read_workspace.h"
#include "ilbm/reader/row_decoder.h"
#include "ilbm/reader/pchg_huffman.h"
#include "ilbm/reader/row_stages.h"
#include "abi/kernel_imports.h"

namespace {

constexpr uint32_t SHAM_VERSION_LENGTH = 2;
constexpr uint32_t CAMG_INTERLACE = 0x4;

uint8_t widen(uint32_t nibble) { return uint8_t((nibble & 0xF) * 0x11); }

}  // namespace

namespace {

constexpr uint32_t PCHG_SMALL = 1, PCHG_BIG = 2;

// A PCHG chunk of changes in one of the two forms, stored or Huffman-packed; others are
// refused. The chunk's header (and a packed chunk's compression header) is read here to tell,
// and again with the rest before the first line.
[[nodiscard]] Result readPaletteChanges(int32_t file, int32_t data, uint32_t size, int64_t fileEnd,
                                        LineColors* colors) {
    if (size < PCHG_HEADER_LENGTH) return ERR_DAMAGED;
    if (data + int64_t(size) > fileEnd) return ERR_TRUNCATED;
    uint8_t header[PCHG_HEADER_LENGTH + PCHG_COMPRESSION_HEADER_LENGTH];
    FLT_TRY(seekTo(file, data));
    FLT_TRY(readExactly(file, header, int32_t(PCHG_HEADER_LENGTH)));
    const uint32_t compression = readBE16(header), flags = readBE16(header + 2);
    if ((compression != PCHG_STORED && compression != PCHG_HUFFMAN) ||
        (flags & (PCHG_SMALL | PCHG_BIG)) == 0)
        return ERR_UNSUPPORTED;
    if (compression == PCHG_HUFFMAN) {
        if (size < sizeof header) return ERR_DAMAGED;
        FLT_TRY(readExactly(file, header + PCHG_HEADER_LENGTH,
                            int32_t(PCHG_COMPRESSION_HEADER_LENGTH)));
        FLT_TRY(checkPackedPaletteChanges(header + PCHG_HEADER_LENGTH, size));
    }
    colors->tablePos = data;             // the header is read with the rest, before the first line
    colors->dataLength = int32_t(size);  // it lies inside the page
    colors->lineStep = 1;
    return SUCCESS;
}

// Checks the header of a PCHG chunk read whole into `colors->tables`.
[[nodiscard]] Result startPaletteChanges(LineColors* colors) {
    const uint8_t* h = colors->tables;
    const uint32_t compression = readBE16(h), flags = readBE16(h + 2);
    if (compression != PCHG_STORED) return ERR_UNSUPPORTED;
    colors->changes = (flags & PCHG_SMALL) != 0 ? 1 : (flags & PCHG_BIG) != 0 ? 2 : 0;
    if (colors->changes == 0) return ERR_UNSUPPORTED;
    colors->firstLine = int16_t(readBE16(h + 4));
    colors->tableRows = int32_t(readBE16(h + 6));
    const int64_t maskLength = 4 * ((int64_t(colors->tableRows) + 31) / 32);
    if (PCHG_HEADER_LENGTH + maskLength > colors->dataLength) return ERR_DAMAGED;
    colors->cursor = int32_t(PCHG_HEADER_LENGTH + maskLength);
    return SUCCESS;
}

}  // namespace

Result readLineColors(int32_t file, uint32_t id, int32_t data, uint32_t size, int64_t fileEnd,
                      uint32_t displayMode, int32_t height, LineColors* colors) {
    if (id == ID_PCHG) return readPaletteChanges(file, data, size, fileEnd, colors);
    const bool sham = id == ID_SHAM;
    if (!sham && id != ID_CTBL) return SUCCESS;
    const uint32_t skip = sham ? SHAM_VERSION_LENGTH : 0;
    if (size < skip) return SUCCESS;
    const uint32_t rows = (size - skip) / uint32_t(LINE_COLOR_TABLE_LENGTH);
    if (rows == 0) return SUCCESS;
    int32_t first = 0;
    if (!addPosition(data, int64_t(skip), &first)) return ERR_DAMAGED;
    const int32_t step = sham && (displayMode & CAMG_INTERLACE) != 0 ? 2 : 1;
    const int64_t used = std::min((int64_t(height) + step - 1) / step, int64_t(rows));
    if (used == 0) return SUCCESS;
    // The tables that lines use must be in the file.
    if (first + used * LINE_COLOR_TABLE_LENGTH > fileEnd) return ERR_TRUNCATED;
    colors->tablePos = first;
    colors->tableRows = int32_t(used);  // at most 64000
    colors->lineStep = step;
    colors->tables = nullptr;
    return SUCCESS;
}

namespace {

// Reads the tables lines use, coming back to where the file was.
[[nodiscard]] Result loadTables(int32_t file, LineColors* colors) {
    uint64_t bytes = uint64_t(colors->dataLength);
    if (colors->changes == 0 && colors->dataLength == 0 &&
        !mulSize(uint64_t(colors->tableRows), uint64_t(LINE_COLOR_TABLE_LENGTH), INT32_MAX, &bytes))
        return ERR_TOO_LARGE;
    int32_t resume = 0;
    FLT_TRY(currentPosition(file, &resume));
    auto* tables = static_cast<uint8_t*>(kernelAlloc(uint32_t(bytes)));
    if (tables == nullptr) return ERR_NO_MEMORY;
    Result result = seekTo(file, colors->tablePos);
    if (result == SUCCESS) result = readExactly(file, tables, int32_t(bytes));
    if (result == SUCCESS) result = seekTo(file, resume);
    if (result != SUCCESS) {
        kernelFree(tables);
        return result;
    }
    colors->tables = tables;
    if (colors->dataLength == 0) return SUCCESS;
    // Packed changes are unpacked whole, in place of the chunk as stored.
    if (readBE16(tables) == PCHG_HUFFMAN) {
        uint8_t* unpacked = nullptr;
        uint32_t unpackedSize = 0;
        FLT_TRY(
            unpackPaletteChanges(tables, uint32_t(colors->dataLength), &unpacked, &unpackedSize));
        kernelFree(tables);
        colors->tables = unpacked;
        colors->dataLength = int32_t(unpackedSize);  // checked to fit
    }
    return startPaletteChanges(colors);
}

void setColor(ReadWorkspace* ws, uint32_t reg, KernelColor color) {
    if (reg < uint32_t(ws->baseColorCount)) ws->baseColorTable[reg] = color;
}

// The changes before scanline `row`, when the mask marks it; a line whose changes run past the
// chunk is damage.
[[nodiscard]] Result changeColors(ReadWorkspace* ws, int32_t row) {
    LineColors& colors = ws->lineColors;
    const int64_t line = int64_t(row) - colors.firstLine;
    if (line < 0 || line >= colors.tableRows) return SUCCESS;
    const uint8_t* all = colors.tables;
    const uint8_t* mask = all + PCHG_HEADER_LENGTH;
    if ((mask[line / 8] & (0x80u >> (line % 8))) == 0) return SUCCESS;
    const int64_t end = colors.dataLength;
    int64_t at = colors.cursor;
    if (colors.changes == 1) {
        if (at + 2 > end) return ERR_DAMAGED;
        const uint32_t low = all[at], high = all[at + 1];
        at += 2;
        if (at + 2 * int64_t(low + high) > end) return ERR_DAMAGED;
        for (uint32_t i = 0; i < low + high; ++i, at += 2) {
            const uint32_t word = readBE16(all + at);
            const uint32_t reg = (word >> 12) + (i < low ? 0 : LINE_COLORS_PER_TABLE);
            setColor(ws, reg, KernelColor{widen(word), widen(word >> 4), widen(word >> 8), 0});
        }
    } else {
        constexpr int64_t BIG_CHANGE_LENGTH = 6;  // register, alpha, red, blue, green
        if (at + 2 > end) return ERR_DAMAGED;
        const uint32_t count = readBE16(all + at);
        at += 2;
        if (at + BIG_CHANGE_LENGTH * count > end) return ERR_DAMAGED;
        for (uint32_t i = 0; i < count; ++i, at += BIG_CHANGE_LENGTH) {
            const uint8_t* c = all + at;
            setColor(ws, readBE16(c), KernelColor{c[4], c[5], c[3], 0});
        }
    }
    colors.cursor = int32_t(at);  // inside the chunk
    return SUCCESS;
}

}  // namespace

void releaseLineColors(LineColors* colors) {
    if (colors->tables != nullptr) kernelFree(colors->tables);
    colors->tables = nullptr;
}

Result applyLineColors(int32_t file, CodecState* state, int32_t row) {
    ReadWorkspace* ws = readWorkspace(state);
    LineColors& colors = ws->lineColors;
    if (colors.tablePos == 0 || ws->baseColorTable == nullptr) return SUCCESS;
    if (colors.tables == nullptr) FLT_TRY(loadTables(file, &colors));
    if (colors.changes != 0) return changeColors(ws, row);
    ILBM_ASSERT(colors.lineStep == 1 || colors.lineStep == 2);
    const int32_t table = row / colors.lineStep;
    // Past the last table, and on the second line of an interlaced pair, the colours stay.
    if (table >= colors.tableRows) return SUCCESS;
    if (row % colors.lineStep != 0) return SUCCESS;
    ILBM_ASSERT(uint32_t(ws->baseColorCount) >= LINE_COLORS_PER_TABLE);
    const uint8_t* bytes = colors.tables + size_t(table) * LINE_COLOR_TABLE_LENGTH;
    for (uint32_t i = 0; i < LINE_COLORS_PER_TABLE; ++i) {
        const uint32_t word = readBE16(bytes + 2 * i);
        ws->baseColorTable[i] = KernelColor{widen(word), widen(word >> 4), widen(word >> 8), 0};
    }
    return SUCCESS;
}

namespace {

// The scanline's values through the current base colours (values the colours lack show black).
void showThroughBaseColors(const CodecState* state, const uint8_t* values, uint8_t* strip) {
    const ReadWorkspace* ws = readWorkspace(state);
    const KernelColor* colors = ws->baseColorTable;
    const uint32_t count = colors != nullptr ? uint32_t(ws->baseColorCount) : 0;
    for (int32_t x = 0; x < state->width; ++x) {
        const uint32_t value = values[x];
        uint8_t* out = strip + 3 * size_t(x);
        if (value < count) {
            out[0] = colors[value].blue;
            out[1] = colors[value].green;
            out[2] = colors[value].red;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
    const int64_t used = 3 * int64_t(state->width);
    std::memset(strip + used, 0, size_t(state->packedRowLength - used));
}

}  // namespace

Result convertLineColors(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    ReadWorkspace* ws = readWorkspace(state);
    planarToValues(state, ws->indexRow, hamRowLength(state->width), ws->planeTable);
    showThroughBaseColors(state, ws->indexRow, strip);
    return SUCCESS;
}

Result convertChunkyLineColors(CodecState* state, uint8_t* strip, uint8_t* rawRow) {
    ReadWorkspace* ws = readWorkspace(state);
    // Each byte holds a value of the page's bits per pixel; the bits above them are not read.
    const uint32_t mask = (1u << planesOf(ws)) - 1;
    for (int32_t x = 0; x < state->width; ++x) ws->indexRow[x] = uint8_t(rawRow[x] & mask);
    showThroughBaseColors(state, ws->indexRow, strip);
    return SUCCESS;
}
