// Builds the page's kernel palette from its colour map, or takes the kernel's default palette,
// and leaves hold-and-modify pages their base colour table.
//
// An indexed page's palette has an entry for every value its planes can carry: colours the map
// lacks are black, and on an extra-half-brite page (6 planes, display mode flag 0x80) colours
// 32 to 63 that the map lacks are colours 0 to 31 at half intensity. Colours the map holds are
// taken as stored. The half-bright colours are made once from the map: colours changed line by
// line later change only the registers they name.
//
// Without a colour map the default palette stands in: of the page's plane count, or of the
// data bits of a hold-and-modify value (the planes but the two of the control code), whose
// base colours are then a grey ramp from black to white.
#include "ilbm/reader/palette_builder.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "ilbm/reader/read_workspace.h"
#include "abi/kernel_imports.h"

namespace {

constexpr int32_t MAX_PALETTE_PLANES = 8;
constexpr int32_t EHB_PLANES = 6;
constexpr int32_t HAM_CONTROL_PLANES = 2;
constexpr int32_t PALETTE_CHANGE_REGISTERS = 256;
constexpr int32_t EHB_BRIGHT_COLORS = 32;

// A table of `count` colours from the kernel; null when it has no room.
void* allocColors(int32_t count) {
    uint64_t bytes = 0;
    return mulSize(uint32_t(count), sizeof(KernelColor), UINT32_MAX, &bytes)
               ? kernelAlloc(uint32_t(bytes))
               : nullptr;
}

void releaseBaseColors(ReadWorkspace* ws) {
    if (ws->baseColorTable != nullptr) kernelFree(ws->baseColorTable);
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;
}

// Pages whose pixels are made 24-bit from a colour table of the reader's own take no palette.
bool usesBaseColors(const ReadWorkspace* ws) {
    return ws->meaning == PIXELS_HAM || ws->meaning == PIXELS_LINE_COLORS;
}

// A page with colour tables line by line has room for a whole table, one with palette changes
// for every register they can name on up to 8 planes.
int32_t leastBaseColors(const ReadWorkspace* ws) {
    if (ws->lineColors.tablePos == 0) return 0;
    return ws->lineColors.dataLength != 0 ? PALETTE_CHANGE_REGISTERS
                                          : int32_t(LINE_COLORS_PER_TABLE);
}

bool isExtraHalfBrite(const ReadWorkspace* ws) {
    return (ws->meaning == PIXELS_INDEXED || ws->meaning == PIXELS_LINE_COLORS) &&
           planesOf(ws) == EHB_PLANES && (ws->displayMode & CAMG_EXTRA_HALFBRITE) != 0;
}

// The default palette of the page's plane count; a hold-and-modify page copies its entries
// into the base colour table and takes no palette (its pixels are 24-bit).
[[nodiscard]] Result useDefaultPalette(ReadWorkspace* ws, PaletteParams* params) {
    const int32_t planes = ws->meaning == PIXELS_HAM ? planesOf(ws) - HAM_CONTROL_PLANES
                                                     : std::min(planesOf(ws), MAX_PALETTE_PLANES);
    // The palette is the caller's from here on, also when the base colours fail: the module
    // releases no palette (the host's kernel has no call for it).
    const KernelPalette palette = kernelDefaultPalette(planes);
    params->slot = palette;
    if (!usesBaseColors(ws)) return SUCCESS;
    const int32_t count = std::max(int32_t(1) << planes, leastBaseColors(ws));
    auto* table = static_cast<KernelColor*>(allocColors(count));
    if (table == nullptr) return ERR_BUFFER_MEMORY;
    // Entries the kernel does not fill stay black.
    std::memset(table, 0, size_t(count) * sizeof(KernelColor));
    (void)kernelGetPaletteEntries(palette, 0, count, table);
    ws->baseColorTable = table;
    ws->baseColorCount = count;
    return SUCCESS;
}

// Reads the colour map's whole {red, green, blue} triples into the first `stored` entries of
// `table`. A map that cannot be read whole fails: the palette never holds bytes that were not
// read, and bytes after the last whole triple (a pad byte among them) make no colour.
[[nodiscard]] Result readColorMap(int32_t file, const ReadWorkspace* ws, KernelColor* table,
                                  int32_t stored) {
    const int32_t size = stored * COLOR_MAP_ENTRY_LENGTH;
    if (size == 0) return SUCCESS;
    auto* data = static_cast<uint8_t*>(kernelAlloc(uint32_t(size)));
    if (data == nullptr) return ERR_NO_MEMORY;
    Result result = seekTo(file, ws->colorMapPos);
    if (result == SUCCESS) result = readExactly(file, data, size);
    if (result == SUCCESS) {
        for (int32_t i = 0; i < stored; ++i) {
            const uint8_t* rgb = data + COLOR_MAP_ENTRY_LENGTH * i;
            table[i] = KernelColor{rgb[2], rgb[1], rgb[0], 0};
        }
    } else {
        result = ERR_READ;
    }
    kernelFree(data);
    return result;
}

// The colours a page's map does not hold.
void completeColors(const ReadWorkspace* ws, KernelColor* table, int32_t stored, int32_t count) {
    const bool halfBrite = isExtraHalfBrite(ws);
    for (int32_t i = stored; i < count; ++i) {
        table[i] = KernelColor{0, 0, 0, 0};
        if (halfBrite && i >= EHB_BRIGHT_COLORS && i < 2 * EHB_BRIGHT_COLORS) {
            const KernelColor& bright = table[i - EHB_BRIGHT_COLORS];
            table[i] = KernelColor{uint8_t(bright.blue >> 1), uint8_t(bright.green >> 1),
                                   uint8_t(bright.red >> 1), 0};
        }
    }
}

}  // namespace

Result getPalette(int32_t file, PaletteParams* params) {
    ReadWorkspace* ws = readWorkspace(params->state);
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;

    // No palette for true colour, direct colour and deep grey.
    if (ws->meaning == PIXELS_TRUECOLOR || ws->meaning == PIXELS_DIRECT ||
        ws->meaning == PIXELS_GREY)
        return SUCCESS;
    if (ws->colorMapPos == 0) return useDefaultPalette(ws, params);

    const int32_t stored = ws->colorMapSize / COLOR_MAP_ENTRY_LENGTH;
    const int32_t planes = std::min(planesOf(ws), MAX_PALETTE_PLANES);
    const int32_t count = std::max({stored, int32_t(1) << planes, leastBaseColors(ws)});
    auto* table = static_cast<KernelColor*>(allocColors(count));
    if (table == nullptr) return ERR_NO_MEMORY;
    const Result read = readColorMap(file, ws, table, stored);
    if (read != SUCCESS) {
        kernelFree(table);
        return read;
    }
    completeColors(ws, table, stored, count);
    ws->baseColorTable = table;
    ws->baseColorCount = count;
    if (usesBaseColors(ws)) return SUCCESS;  // the base colours; pixels are 24-bit
    params->slot = kernelCreatePalette(table, count);
    releaseBaseColors(ws);
    return SUCCESS;
}
