// Colours that change line by line (SHAM and CTBL chunks).
//
// The header keeps the chunk's place; the tables that lines use are read once, before the first
// line, so a load reads the chunk in one call. A table's
// colours are words of 4 bits of red, green and blue (the top 4 bits unused), each component
// brought to 0-255 by repeating its 4 bits. A SHAM chunk starts with a version word; on an
// interlaced page (display mode flag 0x4) each of its tables serves two lines. A CTBL chunk has
// no version word and a table for every line.
#include "ilbm/line_palette.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/debug_assert.h"
#include "iff/byte_order.h"
#include "ilbm/read_workspace.h"
#include "ilbm/row_decoder.h"
#include "ilbm/row_stages.h"
#include "kernel/kernel_api.h"

namespace {

constexpr uint32_t SHAM_VERSION_LENGTH = 2;
constexpr uint32_t CAMG_INTERLACE = 0x4;

uint8_t widen(uint32_t nibble) { return uint8_t((nibble & 0xF) * 0x11); }

}  // namespace

Result readLineColors(uint32_t id, int32_t data, uint32_t size, int64_t fileEnd,
                      uint32_t displayMode, int32_t height, LineColors* colors) {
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
    uint64_t bytes = 0;
    if (!mulSize(uint64_t(colors->tableRows), uint64_t(LINE_COLOR_TABLE_LENGTH), INT32_MAX,
                 &bytes))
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

Result convertLineColors(CodecState* state, uint8_t* strip, uint8_t* /*rawRow*/) {
    ReadWorkspace* ws = readWorkspace(state);
    planarToValues(state, ws->indexRow, hamRowLength(state->width), ws->planeTable);
    const KernelColor* colors = ws->baseColorTable;
    const uint32_t count = colors != nullptr ? uint32_t(ws->baseColorCount) : 0;
    for (int32_t x = 0; x < state->width; ++x) {
        const uint32_t value = ws->indexRow[x];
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
    return SUCCESS;
}
