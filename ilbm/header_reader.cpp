// Recognises the file, walks a multi-page file to the requested page and parses that page's
// chunks up to its image data.
//
// Every position is computed in 64 bits from sizes read as unsigned numbers, and every skip is
// an absolute seek to a position checked to lie ahead and inside the 32-bit file range; an item
// or chunk that would step anywhere else ends the read with ERR_BAD_FORMAT, so no file makes the
// reader go backwards or loop.
#include "ilbm/header_reader.h"

#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "abi/row_geometry.h"
#include "iff/byte_order.h"
#include "ilbm/read_workspace.h"
#include "kernel/kernel_api.h"

namespace {

// Zero-terminated compression names, by index: compression, plus 1 for HAM6, 2 for HAM8.
constexpr char COMPRESSION_NAMES[6][COMPRESSION_NAME_LENGTH] = {
    "Run Length", "Run Length + HAM6 ", "Run Length + HAM8 ",
    "No Compression", "HAM6 ", "HAM8 ",
};
constexpr int32_t NAME_RUN_LENGTH = 0;
constexpr int32_t NAME_NO_COMPRESSION = 3;
constexpr int32_t NAME_HAM6_STEP = 1;
constexpr int32_t NAME_HAM8_STEP = 2;

constexpr int32_t UNSUPPORTED_PLANE_COUNT = 16;
constexpr int32_t MAX_MAPPED_PLANES = 8;
constexpr int32_t TRUECOLOR_PLANES = 24;

// The position `distance` bytes after `from`, when it lies inside the 32-bit file range.
[[nodiscard]] Result stepForward(int64_t from, int64_t distance, int32_t* to) {
    if (distance < 0 || !addPosition(from, distance, to)) return ERR_BAD_FORMAT;
    return SUCCESS;
}

struct ChunkHeader {
    uint32_t id;
    int64_t size;  // rounded up to even
};

ChunkHeader decodeChunkHeader(uint8_t (&bytes)[CHUNK_HEADER_LENGTH]) {
    swapLongs(bytes, CHUNK_HEADER_LENGTH);
    return {hostWord(bytes, HEADER_ID_OFFSET), paddedSize(hostWord(bytes, HEADER_SIZE_OFFSET))};
}

bool isColorMap(uint32_t id) { return id == ID_CMAP || id == ID_CMAP_LOWER; }
bool isDisplayMode(uint32_t id) { return id == ID_CAMG || id == ID_CAMG_LOWER; }
bool isBody(uint32_t id) { return id == ID_BODY || id == ID_BODY_LOWER; }

// Reads chunk headers from `*position` until the bitmap header and reads its 20 bytes.
[[nodiscard]] Result findBitmapHeader(int32_t file, ReadWorkspace* ws, int32_t* position) {
    for (;;) {
        uint8_t bytes[CHUNK_HEADER_LENGTH];
        if (readExactly(file, bytes, CHUNK_HEADER_LENGTH) != SUCCESS) return ERR_READ;
        const ChunkHeader chunk = decodeChunkHeader(bytes);
        int32_t data;
        FLT_TRY(stepForward(*position, CHUNK_HEADER_LENGTH, &data));
        if (chunk.id == ID_BMHD) {
            if (readExactly(file, ws->bitmapHeader, BITMAP_HEADER_LENGTH) != SUCCESS) return ERR_READ;
            // The bitmap header is taken to be 20 bytes long, whatever its chunk says.
            return stepForward(data, BITMAP_HEADER_LENGTH, position);
        }
        FLT_TRY(stepForward(data, chunk.size, position));
        FLT_TRY(seekTo(file, *position));
    }
}

// Reads the chunks after the bitmap header up to and including the image data header.
[[nodiscard]] Result findBody(int32_t file, ReadWorkspace* ws, int32_t position) {
    for (;;) {
        uint8_t bytes[CHUNK_HEADER_LENGTH];
        if (readExactly(file, bytes, CHUNK_HEADER_LENGTH) != SUCCESS) return ERR_BAD_FORMAT;
        const ChunkHeader chunk = decodeChunkHeader(bytes);
        int32_t data;
        FLT_TRY(stepForward(position, CHUNK_HEADER_LENGTH, &data));
        if (isBody(chunk.id)) {
            ws->bodyPos = data;
            return SUCCESS;
        }
        if (isDisplayMode(chunk.id)) {
            // Exactly the 4 bytes of the mode word, whatever the chunk says; a file that ends
            // inside them cannot hold image data after them.
            uint8_t mode[DISPLAY_MODE_LENGTH];
            if (readExactly(file, mode, DISPLAY_MODE_LENGTH) != SUCCESS) return ERR_BAD_FORMAT;
            ws->hamFlag = (readBE32(mode) & CAMG_HAM) != 0 ? 1 : 0;
            FLT_TRY(stepForward(data, DISPLAY_MODE_LENGTH, &position));
            continue;
        }
        FLT_TRY(stepForward(data, chunk.size, &position));
        if (isColorMap(chunk.id)) {
            ws->colorMapPos = data;
            ws->colorMapSize = int32_t(chunk.size);  // fits: data + size is a 32-bit position
        }
        FLT_TRY(seekTo(file, position));
    }
}

}  // namespace

Result getLoadWorkspace(int32_t* size) {
    *size = READ_WORKSPACE_SIZE;
    return SUCCESS;
}

Result readGroupHeader(int32_t file, int32_t* remaining) {
    uint8_t header[GROUP_HEADER_LENGTH];
    const int32_t got = kernelRead(file, header, GROUP_HEADER_LENGTH);
    if (got == 0) return GROUP_END_OF_FILE;
    if (got != GROUP_HEADER_LENGTH) return ERR_READ;
    swapLongs(header, GROUP_HEADER_LENGTH);
    // An item shorter than its type field, or one reaching past the 32-bit file range, cannot
    // be stepped over.
    const int64_t rest = paddedSize(hostWord(header, HEADER_SIZE_OFFSET)) - GROUP_TYPE_LENGTH;
    if (rest < 0 || rest > INT32_MAX) return ERR_BAD_FORMAT;
    *remaining = int32_t(rest);
    if (hostWord(header, HEADER_ID_OFFSET) != ID_FORM) return GROUP_NOT_FORM;
    return hostWord(header, GROUP_TYPE_OFFSET) == ID_ILBM ? GROUP_ILBM_PAGE : GROUP_OTHER_FORM;
}

Result parseIlbmForm(int32_t file, CodecState* state) {
    ReadWorkspace* ws = readWorkspace(state);
    ws->hamFlag = 0;
    ws->colorMapPos = 0;
    ws->colorMapSize = 0;
    ws->bodyPos = 0;

    const int32_t start = kernelSeek(file, 0, KERNEL_SEEK_CUR);
    if (start < 0) return ERR_SEEK;
    int32_t position = start;
    FLT_TRY(findBitmapHeader(file, ws, &position));

    const uint8_t* bmhd = ws->bitmapHeader;
    const uint32_t width = readBE16(bmhd + BMHD_WIDTH);
    const uint32_t height = readBE16(bmhd + BMHD_HEIGHT);
    if (width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION) return ERR_TOO_LARGE;

    FLT_TRY(findBody(file, ws, position));

    const int32_t planes = bmhd[BMHD_PLANES];
    const bool hasColorMap = ws->colorMapPos != 0;
    const bool ham = ws->hamFlag != 0;
    if (planes == UNSUPPORTED_PLANE_COUNT) return ERR_UNSUPPORTED;
    if (hasColorMap && planes > MAX_MAPPED_PLANES) return ERR_UNSUPPORTED;
    if (ham && planes > MAX_MAPPED_PLANES) return ERR_BAD_FORMAT;

    const int32_t planeRowLength = planeRowLengthFor(int32_t(width));
    const int32_t rows = bmhd[BMHD_MASKING] == MASKING_HAS_MASK ? planes + 1 : planes;
    int32_t nameIndex =
        bmhd[BMHD_COMPRESSION] == COMPRESSION_NONE ? NAME_NO_COMPRESSION : NAME_RUN_LENGTH;
    if (ham && planes == 6) nameIndex += NAME_HAM6_STEP;
    if (ham && planes == 8) nameIndex += NAME_HAM8_STEP;

    state->colorKind = !hasColorMap && planes <= MAX_MAPPED_PLANES ? COLOR_KIND_DEFAULT_PALETTE
                       : planes == TRUECOLOR_PLANES               ? COLOR_KIND_TRUECOLOR
                                                                  : COLOR_KIND_MAPPED;
    state->width = int32_t(width);
    state->height = int32_t(height);
    state->bitsPerPixel = ham ? TRUECOLOR_PLANES : planes;
    state->colorOrder = KERNEL_ORDER_NATIVE;
    state->rowsPerStrip = 1;
    state->imageSize =
        imageSizeFor(packedRowLengthFor(state->width, state->bitsPerPixel), state->height);
    std::memcpy(state->compressionName, COMPRESSION_NAMES[nameIndex], COMPRESSION_NAME_LENGTH);
    state->planeRowLength = planeRowLength;
    state->encodedRowLength = rows * planeRowLength;
    state->bodyPosition = ws->bodyPos;
    return SUCCESS;
}

namespace {

// Walks the items of a multi-page file, counting pages and parsing the requested one.
[[nodiscard]] Result scanPages(int32_t file, CodecState* state, int64_t outerSize) {
    state->format = FORMAT_ILBM_CAT;
    const uint32_t requested = state->pageNumber;
    uint32_t pages = 0;
    int32_t lastPageStart = 0;
    int32_t position = GROUP_HEADER_LENGTH;
    for (;;) {
        int32_t remaining = 0;
        const Result kind = readGroupHeader(file, &remaining);
        if (kind == GROUP_END_OF_FILE) break;
        if (kind < 0) return kind;
        int32_t contents, next;
        FLT_TRY(stepForward(position, GROUP_HEADER_LENGTH, &contents));
        FLT_TRY(stepForward(contents, remaining, &next));
        if (kind == GROUP_ILBM_PAGE) {
            ++pages;
            lastPageStart = contents;
            if (requested == pages) FLT_TRY(parseIlbmForm(file, state));
        }
        position = next;
        FLT_TRY(seekTo(file, position));
        // Exactly 8 bytes left after an item end the scan without being read.
        if (position == outerSize) break;
    }
    state->pageCount = int32_t(pages);
    if (pages == 0) return ERR_NO_PAGES;
    if (requested <= pages) return SUCCESS;
    FLT_TRY(seekTo(file, lastPageStart));
    state->pageNumber = pages;
    return parseIlbmForm(file, state);
}

}  // namespace

Result readHeader(int32_t file, CodecState* state) {
    ReadWorkspace* ws = readWorkspace(state);
    ws->planeTable = nullptr;
    ws->pixelPtrTable = nullptr;
    ws->indexRow = nullptr;
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;

    (void)kernelSeek(file, 0, KERNEL_SEEK_SET);  // a handle that is not open fails the read
    uint8_t header[GROUP_HEADER_LENGTH];
    if (readExactly(file, header, GROUP_HEADER_LENGTH) != SUCCESS) return ERR_READ;
    swapLongs(header, GROUP_HEADER_LENGTH);
    const int64_t outerSize = paddedSize(hostWord(header, HEADER_SIZE_OFFSET));
    const int64_t fileLength = kernelSeek(file, 0, KERNEL_SEEK_END);
    if (fileLength - outerSize != CHUNK_HEADER_LENGTH) return ERR_BAD_FORMAT;
    if (kernelSeek(file, GROUP_HEADER_LENGTH, KERNEL_SEEK_SET) < 0) return ERR_SEEK;

    switch (hostWord(header, HEADER_ID_OFFSET)) {
        case ID_CAT:
            return scanPages(file, state, outerSize);
        case ID_FORM:
            if (hostWord(header, GROUP_TYPE_OFFSET) != ID_ILBM) return ERR_BAD_FORMAT;
            state->pageCount = 1;
            state->pageNumber = 1;
            state->format = FORMAT_ILBM;
            return parseIlbmForm(file, state);
        case ID_LIST:
            return ERR_UNSUPPORTED;
        default:
            return ERR_BAD_FORMAT;
    }
}
