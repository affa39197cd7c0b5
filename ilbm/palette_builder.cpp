// Builds the page's kernel palette from its colour map, or takes the kernel's default palette,
// and leaves hold-and-modify pages their base colour table.
#include "ilbm/palette_builder.h"

#include <cstring>

#include "ilbm/read_workspace.h"
#include "kernel/kernel_api.h"

namespace {

constexpr int32_t MAX_PALETTE_PLANES = 8;

int32_t planesOf(const ReadWorkspace* ws) { return ws->bitmapHeader[BMHD_PLANES]; }

void releaseBaseColors(ReadWorkspace* ws) {
    if (ws->baseColorTable != nullptr) kernelFree(ws->baseColorTable);
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;
}

// The default palette of the page's plane count; a hold-and-modify page also copies its
// entries into the base colour table.
[[nodiscard]] Result useDefaultPalette(ReadWorkspace* ws, PaletteParams* params) {
    const int32_t planes = planesOf(ws);
    const KernelPalette palette = kernelDefaultPalette(planes);
    params->slot = palette;
    if (!ws->hamFlag) return SUCCESS;

    const int32_t count = 1 << planes;
    auto* table = static_cast<KernelColor*>(kernelAlloc(uint32_t(count) * sizeof(KernelColor)));
    if (table == nullptr) return ERR_BUFFER_MEMORY;
    // Entries the kernel does not fill stay black.
    std::memset(table, 0, size_t(count) * sizeof(KernelColor));
    (void)kernelGetPaletteEntries(palette, 0, count, table);
    ws->baseColorTable = table;
    ws->baseColorCount = count;
    return SUCCESS;
}

// Reads the colour map's {red, green, blue} triples into a table of colour entries. A map
// that cannot be read whole fails: the palette never holds bytes that were not read.
[[nodiscard]] Result readColorMap(int32_t file, const ReadWorkspace* ws, KernelColor* table,
                                  int32_t count) {
    const int32_t size = ws->colorMapSize;
    if (size == 0) return SUCCESS;
    auto* data = static_cast<uint8_t*>(kernelAlloc(uint32_t(size)));
    if (data == nullptr) return ERR_NO_MEMORY;
    Result result = ERR_READ;
    if (kernelSeek(file, ws->colorMapPos, KERNEL_SEEK_SET) == ws->colorMapPos &&
        kernelRead(file, data, size) == size) {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* rgb = data + COLOR_MAP_ENTRY_LENGTH * i;
            table[i] = KernelColor{rgb[2], rgb[1], rgb[0], 0};
        }
        result = SUCCESS;
    }
    kernelFree(data);
    return result;
}

}  // namespace

Result getPalette(int32_t file, PaletteParams* params) {
    ReadWorkspace* ws = readWorkspace(params->state);
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;

    if (params->state->colorKind == COLOR_KIND_DEFAULT_PALETTE)
        return useDefaultPalette(ws, params);
    if (planesOf(ws) > MAX_PALETTE_PLANES) return SUCCESS;  // true colour and deep pages

    const int32_t count = ws->colorMapSize / COLOR_MAP_ENTRY_LENGTH;
    KernelColor* table = nullptr;
    if (count > 0) {
        table = static_cast<KernelColor*>(kernelAlloc(uint32_t(count) * sizeof(KernelColor)));
        if (table == nullptr) return ERR_NO_MEMORY;
    }
    const Result read = readColorMap(file, ws, table, count);
    if (read != SUCCESS) {
        if (table != nullptr) kernelFree(table);
        return read;
    }
    params->slot = kernelCreatePalette(table, count);
    ws->baseColorTable = table;
    ws->baseColorCount = count;
    if (!ws->hamFlag) releaseBaseColors(ws);
    return SUCCESS;
}
