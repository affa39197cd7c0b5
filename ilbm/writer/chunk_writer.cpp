// The parts of a page around its rows: the FORM and bitmap headers, the colour map, and the
// image data chunk whose size, like the FORM's, is patched in once the rows are written.
#include "ilbm/writer/chunk_writer.h"

#include "abi/row_geometry.h"
#include "iff/byte_order.h"
#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "codec/group_header_io.h"
#include "abi/kernel_imports.h"
#include "ilbm/ilbm_layout.h"
#include "ilbm/writer/write_workspace.h"

namespace {

constexpr int32_t MAX_COLOR_MAP_BITS = 8;
constexpr int32_t TRUECOLOR_BITS = 24;
constexpr int32_t PALETTE_ENTRY_LENGTH = 4;  // blue, green, red, unused
constexpr uint8_t SQUARE_PIXEL_ASPECT = 1;   // xAspect = yAspect: square pixels

WriteWorkspace* writeWorkspace(const CodecState* state) {
    return static_cast<WriteWorkspace*>(state->workspace);
}

void putId(uint8_t* p, uint32_t identifier) { writeBE32(p, identifier); }

void putChunkHeader(uint8_t* p, uint32_t identifier, uint32_t size) {
    putId(p + HEADER_ID_OFFSET, identifier);
    writeBE32(p + HEADER_SIZE_OFFSET, size);
}

[[nodiscard]] Result writeId(int32_t file, uint32_t identifier) {
    uint8_t bytes[4];
    putId(bytes, identifier);
    return writeExactly(file, bytes, sizeof bytes);
}

// Follows data of odd length with one zero byte, which the data's own size does not count.
[[nodiscard]] Result padByteAfter(int32_t file, int64_t length) {
    if ((length & 1) == 0) return SUCCESS;
    return writeExactly(file, "", 1);
}

}  // namespace

Result getSaveWorkspace(int32_t* size) {
    *size = WRITE_WORKSPACE_SIZE;
    return SUCCESS;
}

Result prepareSave(PrepareParams* params) {
    CodecState* state = params->state;
    const FltSaveRequest* request = params->request;
    const KernelBitmap* bitmap = request->bitmap;
    // Only what the reader reads back is written.
    if (uint32_t(bitmap->width) > MAX_IMAGE_DIMENSION ||
        uint32_t(bitmap->height) > MAX_IMAGE_DIMENSION)
        return ERR_TOO_LARGE;
    state->colorKind =
        bitmap->bitsPerPixel == TRUECOLOR_BITS ? COLOR_KIND_TRUECOLOR : COLOR_KIND_MAPPED;
    state->width = bitmap->width;
    state->height = bitmap->height;
    state->format = request->format;
    state->saveFlags =
        request->flags | (request->bitsPerPixel == TRUECOLOR_BITS ? SAVE_FLAG_24BIT : 0u);
    state->bitsPerPixel = request->bitsPerPixel;
    state->planeRowLength = planeRowLengthFor(bitmap->width);
    state->colorOrder = KERNEL_ORDER_NATIVE;
    state->encodedRowLength = state->planeRowLength * request->bitsPerPixel;
    return SUCCESS;
}

Result writeHeader(int32_t file, CodecState* state) {
    return writeFormHeaders(
        file, state,
        PageHeaderValues{state->bitsPerPixel, 0, SQUARE_PIXEL_ASPECT, SQUARE_PIXEL_ASPECT});
}

Result writeFormHeaders(int32_t file, CodecState* state, const PageHeaderValues& values) {
    WriteWorkspace* workspace = writeWorkspace(state);
    FLT_TRY(currentPosition(file, &workspace->formStart));

    const uint32_t width = uint32_t(state->width) & 0xFFFFu;
    const uint32_t height = uint32_t(state->height) & 0xFFFFu;

    // The FORM identifier and type with the size left open, then the bitmap header chunk and
    // the display mode chunk (0: no special mode).
    uint8_t chunks[CHUNK_HEADER_LENGTH + BITMAP_HEADER_LENGTH + CHUNK_HEADER_LENGTH +
                   DISPLAY_MODE_LENGTH] = {};
    putChunkHeader(chunks, ID_BMHD, BITMAP_HEADER_LENGTH);
    uint8_t* header = chunks + CHUNK_HEADER_LENGTH;
    writeBE16(header + BMHD_WIDTH, width);
    writeBE16(header + BMHD_HEIGHT, height);
    header[BMHD_PLANES] = uint8_t(values.planes);
    header[BMHD_MASKING] = 0;
    header[BMHD_COMPRESSION] = COMPRESSION_BYTERUN1;
    // The colour map holds the host's 8-bit values as they are.
    if (values.planes <= MAX_COLOR_MAP_BITS) header[BMHD_FLAGS] = BMHD_FLAG_FULL_COLOR_MAP;
    header[BMHD_X_ASPECT] = values.xAspect;
    header[BMHD_Y_ASPECT] = values.yAspect;
    writeBE16(header + BMHD_PAGE_WIDTH, width);
    writeBE16(header + BMHD_PAGE_HEIGHT, height);
    uint8_t* mode = header + BITMAP_HEADER_LENGTH;
    putChunkHeader(mode, ID_CAMG, DISPLAY_MODE_LENGTH);
    writeBE32(mode + CHUNK_HEADER_LENGTH, values.displayMode);

    FLT_TRY(seekFile(file, workspace->formStart, KERNEL_SEEK_SET));
    FLT_TRY(writeId(file, ID_FORM));
    FLT_TRY(seekFile(file, 4, KERNEL_SEEK_CUR));  // the FORM size, patched at the end
    FLT_TRY(writeId(file, ID_ILBM));
    return writeExactly(file, chunks, sizeof chunks);
}

Result writePalette(int32_t file, PaletteParams* params) {
    const CodecState* state = params->state;
    const int32_t bits = state->bitsPerPixel;
    if (bits > MAX_COLOR_MAP_BITS) return SUCCESS;  // no colour map for more than 8 planes
    const auto* block = reinterpret_cast<const uint8_t*>(params->slot);
    if (block == nullptr || bits < 1) return ERR_BAD_FORMAT;
    return writeColorMap(file, block + PALETTE_BLOCK_ENTRIES_OFFSET, 1 << bits);
}

Result writeColorMap(int32_t file, const uint8_t* entries, int32_t count) {
    if (count < 1 || count > (1 << MAX_COLOR_MAP_BITS)) return ERR_BAD_FORMAT;
    // Even for a count of 2 to the power of 1 to 8 planes; an odd one has its pad byte after.
    const int32_t size = COLOR_MAP_ENTRY_LENGTH * count;
    uint8_t chunk[CHUNK_HEADER_LENGTH + COLOR_MAP_ENTRY_LENGTH * (1 << MAX_COLOR_MAP_BITS) + 1];
    putChunkHeader(chunk, ID_CMAP, uint32_t(size));
    uint8_t* out = chunk + CHUNK_HEADER_LENGTH;
    const uint8_t* entry = entries;
    for (int32_t k = 0; k < count; ++k, entry += PALETTE_ENTRY_LENGTH) {
        *out++ = entry[2];  // red
        *out++ = entry[1];  // green
        *out++ = entry[0];  // blue
    }
    if (size & 1) *out = 0;
    return writeExactly(file, chunk, CHUNK_HEADER_LENGTH + size + (size & 1));
}

Result beginWriteRows(int32_t file, RowParams* params) {
    WriteWorkspace* workspace = writeWorkspace(params->state);
    workspace->bodyStart = -1;
    workspace->vectorLevel = detectVectorLevel();  // the row encoder's kernels for this save
    FLT_TRY(writeId(file, ID_BODY));
    FLT_TRY(seekFile(file, 4, KERNEL_SEEK_CUR));  // the BODY size, patched at the end
    return currentPosition(file, &workspace->bodyStart);
}

Result endWriteRows(int32_t file, RowParams* params) {
    const WriteWorkspace* workspace = writeWorkspace(params->state);
    int32_t end = 0;
    FLT_TRY(currentPosition(file, &end));
    if (workspace->bodyStart < CHUNK_HEADER_LENGTH || end < workspace->bodyStart) return ERR_SEEK;

    // The BODY size is the packed bytes alone; the FORM size counts everything after its
    // identifier and size field, the BODY's pad byte included, and is even with it.
    const int64_t bodyLength = int64_t(end) - workspace->bodyStart;
    FLT_TRY(padByteAfter(file, bodyLength));
    const int64_t formLength = int64_t(workspace->bodyStart) + paddedSize(uint32_t(bodyLength)) -
                               workspace->formStart - CHUNK_HEADER_LENGTH;
    if (formLength > INT32_MAX) return ERR_WRITE;

    FLT_TRY(
        writeSizeFieldAt(file, workspace->bodyStart - CHUNK_HEADER_LENGTH, uint32_t(bodyLength)));
    return writeSizeFieldAt(file, workspace->formStart, uint32_t(formLength));
}
