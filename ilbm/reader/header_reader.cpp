// Recognises a file, walks a multi-page file to the requested page and parses that page's
// chunks up to its image data.
//
// Every position is computed in 64 bits from sizes read as unsigned numbers, and every skip is
// an absolute seek to a position checked to lie ahead and inside the 32-bit file range; an item
// or chunk that would step anywhere else ends the read with a failure, so no file makes the
// reader go backwards or loop.
//
// What counts as a multi-page file is its outer group: bytes after it (transfer padding) are
// never read, and a file that lacks only the pad byte after its last chunk is whole. A single
// page runs to the end of the file, whatever its outer size says, so that chunks lying whole
// inside the file are read where that size is a few bytes off. Each chunk's stored
// size is honoured: known chunks are read for their known fields and stepped over by their
// size, and no chunk may reach past its page.
#include "ilbm/reader/header_reader.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_io.h"
#include "codec/checked_math.h"
#include "abi/row_geometry.h"
#include "iff/byte_order.h"
#include "ilbm/reader/deep_header.h"
#include "ilbm/reader/read_workspace.h"
#include "abi/kernel_imports.h"

namespace {

// Zero-terminated compression names, by index.
constexpr char COMPRESSION_NAMES[][COMPRESSION_NAME_LENGTH] = {
    "Run Length", "Run Length + HAM6 ",  "Run Length + HAM8 ", "No Compression", "HAM6 ",
    "HAM8 ",      "Vertical Run Length", "Nibble Deltas",
};
constexpr int32_t NAME_RUN_LENGTH = 0;
constexpr int32_t NAME_NO_COMPRESSION = 3;
constexpr int32_t NAME_VERTICAL = 6;
constexpr int32_t NAME_NIBBLE_DELTAS = 7;
constexpr int32_t NAME_HAM6_STEP = 1;
constexpr int32_t NAME_HAM8_STEP = 2;

constexpr int32_t MAX_MAPPED_PLANES = 8;
// Hold-and-modify from 3 planes up to 10 (HAM3 to HAM10): the two highest planes carry the
// control code, the others the data. A page of 1 or 2 planes has no data bits left; with the
// mode flag it is a colour-mapped page. A 9-plane page with the flag but without a colour map
// is a deep picture of 3 bits a component, as netpbm reads it.
constexpr int32_t MIN_HAM_PLANES = 3;
constexpr int32_t MAX_HAM_PLANES = 10;
constexpr int32_t HAM9_PLANES = 9;
constexpr int32_t TRUECOLOR_PLANES = 24;
constexpr int32_t TRUECOLOR_ALPHA_PLANES = 32;
constexpr int32_t CHUNKY_MAX_BITS = 8;
// Deep pictures: a multiple of three planes without a colour map, each component as many bits
// (red in the lowest planes, then green, then blue), up to 16 bits a component.
constexpr int32_t DEEP_COMPONENTS = 3;
constexpr int32_t DEEP_MAX_PLANES = 48;
constexpr int32_t DIRECT_COLOR_LENGTH = 4;  // bits of red, green, blue, and a pad byte
// Other pages of more than 8 planes without a colour map, up to 16: grey values of as many bits,
// as netpbm reads them.
constexpr int32_t GREY_MAX_PLANES = 16;
// Pages packed in column runs (a few tens of kilobytes on the machines that wrote them) are
// unpacked whole; larger ones are refused.
constexpr uint64_t MAX_VERTICAL_UNPACKED = uint64_t(64) << 20;

// The bytes of the file that belong to its outer group.
struct Extent {
    int64_t end;  // one past the last byte of the outer group that the file holds
};

// The position `distance` bytes after `from`, when it lies inside the 32-bit file range.
[[nodiscard]] Result stepForward(int64_t from, int64_t distance, int32_t* to) {
    if (distance < 0 || !addPosition(from, distance, to)) return ERR_DAMAGED;
    return SUCCESS;
}

struct ChunkHeader {
    uint32_t id;
    uint32_t size;  // as stored
};

bool isColorMap(uint32_t id) { return id == ID_CMAP || id == ID_CMAP_LOWER; }
bool isDisplayMode(uint32_t id) { return id == ID_CAMG || id == ID_CAMG_LOWER; }
bool isLineColorChunk(uint32_t id) { return id == ID_SHAM || id == ID_CTBL || id == ID_PCHG; }
bool isBody(uint32_t id, int32_t layout) {
    if (layout == LAYOUT_CONTIGUOUS) return id == ID_ABIT;
    if (layout == LAYOUT_DEEP) return id == ID_DBOD;
    return id == ID_BODY || id == ID_BODY_LOWER;
}

// The page's chunks, from its first chunk to its end (exclusive).
struct PageSpan {
    int32_t first;
    int64_t end;
};

// Reads the chunk header at `position` inside the page: a header that does not fit the page is
// damage, one that the file ends inside is a file cut short.
[[nodiscard]] Result readChunkHeader(int32_t file, const PageSpan& page, int64_t fileEnd,
                                     int32_t position, ChunkHeader* chunk) {
    if (position + int64_t(CHUNK_HEADER_LENGTH) > page.end) return ERR_DAMAGED;
    if (position + int64_t(CHUNK_HEADER_LENGTH) > fileEnd) return ERR_TRUNCATED;
    FLT_TRY(seekTo(file, position));
    uint8_t bytes[CHUNK_HEADER_LENGTH];
    FLT_TRY(readExactly(file, bytes, CHUNK_HEADER_LENGTH));
    chunk->id = readBE32(bytes + HEADER_ID_OFFSET);
    chunk->size = readBE32(bytes + HEADER_SIZE_OFFSET);
    return SUCCESS;
}

// Reads `count` bytes of a chunk's data at `data`, which must hold that many.
[[nodiscard]] Result readChunkData(int32_t file, int64_t fileEnd, int32_t data, void* buffer,
                                   int32_t count) {
    if (data + int64_t(count) > fileEnd) return ERR_TRUNCATED;
    FLT_TRY(seekTo(file, data));
    return readExactly(file, buffer, count);
}

// Walks the chunks of one page up to its image data, filling the workspace.
// *bodyCutShort: the image data's stored size reaches past the end of the file;
// *lineTables: the first chunk of colours changed line by line (id 0 without one).
struct LineTableChunk {
    uint32_t id;
    int32_t data;
    uint32_t size;
};

[[nodiscard]] Result findChunks(int32_t file, ReadWorkspace* ws, const PageSpan& page,
                                int64_t fileEnd, bool* bodyCutShort, LineTableChunk* lineTables) {
    bool haveBitmapHeader = false;
    int32_t position = page.first;
    for (;;) {
        // A page whose chunks end without its bitmap header or image data is broken.
        if (position >= page.end) return ERR_DAMAGED;
        ChunkHeader chunk{};
        FLT_TRY(readChunkHeader(file, page, fileEnd, position, &chunk));
        int32_t data = 0, next = 0;
        FLT_TRY(stepForward(position, CHUNK_HEADER_LENGTH, &data));
        if (isBody(chunk.id, ws->layout) && haveBitmapHeader) {
            // The image data run to their stored size, or to the end of the page or of the
            // file where that comes first; whether that is enough is the caller's test.
            const int64_t end = std::min({int64_t(data) + chunk.size, page.end, fileEnd});
            ws->bodyPos = data;
            ws->bodySize = int32_t(std::max<int64_t>(end - data, 0));
            *bodyCutShort = int64_t(data) + chunk.size > fileEnd;
            return SUCCESS;
        }
        // Every other chunk lies inside its page.
        if (int64_t(data) + chunk.size > page.end) return ERR_DAMAGED;
        FLT_TRY(stepForward(data, paddedSize(chunk.size), &next));
        if (ws->layout == LAYOUT_DEEP) {
            // The global header stands for the bitmap header; other chunks are stepped over.
            if (isDeepChunk(chunk.id)) {
                uint8_t bytes[DEEP_CHUNK_READ_LENGTH];
                const uint32_t count = std::min<uint32_t>(chunk.size, sizeof bytes);
                FLT_TRY(readChunkData(file, fileEnd, data, bytes, int32_t(count)));
                FLT_TRY(takeDeepChunk(&ws->deep, chunk.id, bytes, chunk.size));
                haveBitmapHeader = ws->deep.haveGlobal != 0;
            }
        } else if (chunk.id == ID_BMHD && !haveBitmapHeader) {
            if (chunk.size < uint32_t(BITMAP_HEADER_LENGTH)) return ERR_DAMAGED;
            FLT_TRY(readChunkData(file, fileEnd, data, ws->bitmapHeader, BITMAP_HEADER_LENGTH));
            haveBitmapHeader = true;
            const uint32_t width = readBE16(ws->bitmapHeader + BMHD_WIDTH);
            const uint32_t height = readBE16(ws->bitmapHeader + BMHD_HEIGHT);
            if (width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION) return ERR_TOO_LARGE;
        } else if (!haveBitmapHeader) {
            // Chunks before the bitmap header are stepped over.
        } else if (isLineColorChunk(chunk.id)) {
            if (lineTables->id == 0) *lineTables = LineTableChunk{chunk.id, data, chunk.size};
        } else if (isColorMap(chunk.id)) {
            ws->colorMapPos = data;
            ws->colorMapSize = int32_t(chunk.size);  // fits: it lies inside the page
        } else if (chunk.id == ID_DCOL && chunk.size >= uint32_t(DIRECT_COLOR_LENGTH)) {
            FLT_TRY(readChunkData(file, fileEnd, data, ws->directBits, DIRECT_COLOR_LENGTH));
        } else if (isDisplayMode(chunk.id) && chunk.size >= uint32_t(DISPLAY_MODE_LENGTH)) {
            uint8_t mode[DISPLAY_MODE_LENGTH];
            FLT_TRY(readChunkData(file, fileEnd, data, mode, DISPLAY_MODE_LENGTH));
            ws->displayMode = readBE32(mode);
        }
        position = next;
    }
}

// The smallest number of bytes that image data of `unpacked` bytes can take.
uint64_t smallestPacking(uint64_t unpacked, uint8_t compression, int32_t planes) {
    if (compression == COMPRESSION_NONE) return unpacked;
    // Runs of colours: a colour with a count word covers at most 65535 pixels, and `unpacked`
    // holds 3 bytes per pixel; RGBN colours are words, RGB8 ones longs.
    if (compression == COMPRESSION_COLOR_RUNS) {
        const uint64_t pixels = unpacked / 3;
        const uint64_t unit = planes == RGBN_PLANES ? 2 + 3 : 4 + 3;
        return unit * ((pixels + UINT16_MAX - 1) / UINT16_MAX);
    }
    // Column runs: a chunk per plane, its count word, a command byte and a count word at least
    // (one plane may cover its 65535 words so, and more than one command is needed beyond).
    if (compression == COMPRESSION_VERTICAL) return uint64_t(planes) * (CHUNK_HEADER_LENGTH + 5);
    // ByteRun1: a run of 128 bytes takes 2.
    return 2 * ((unpacked + BYTERUN1_MAX_GROUP - 1) / BYTERUN1_MAX_GROUP);
}

// What the page's plane count, display mode and form type make of its pixels; a failure when
// they give no well-defined pixels.
[[nodiscard]] Result classifyPixels(ReadWorkspace* ws) {
    const int32_t planes = planesOf(ws);
    const bool hasColorMap = ws->colorMapPos != 0;
    if (planes == 0) return planeCountRefusal(planes);
    if (ws->layout == LAYOUT_DEEP) {
        ws->meaning = PIXELS_TRUECOLOR;  // the pixel description was checked with the chunks
        return SUCCESS;
    }
    if (ws->layout == LAYOUT_COLOR_RUNS) {
        if (planes != RGBN_PLANES && planes != RGB8_PLANES) return planeCountRefusal(planes);
        ws->meaning = PIXELS_TRUECOLOR;
        return SUCCESS;
    }
    if (ws->layout == LAYOUT_CHUNKY) {
        if (planes > CHUNKY_MAX_BITS) return planeCountRefusal(planes);
        ws->meaning = PIXELS_INDEXED;
        return SUCCESS;
    }
    const bool hamFlag = (ws->displayMode & CAMG_HAM) != 0;
    if (planes <= MAX_MAPPED_PLANES) {
        const bool ham = hamFlag && planes >= MIN_HAM_PLANES;
        ws->meaning = ham ? PIXELS_HAM : PIXELS_INDEXED;
        return SUCCESS;
    }
    // Direct colour: the chunk's three bit counts (at most 8 each) make up the planes.
    const uint8_t* bits = ws->directBits;
    if (bits[0] <= 8 && bits[1] <= 8 && bits[2] <= 8 && bits[0] + bits[1] + bits[2] == planes) {
        ws->meaning = PIXELS_DIRECT;
        return SUCCESS;
    }
    if (hamFlag && planes <= MAX_HAM_PLANES && (planes != HAM9_PLANES || hasColorMap)) {
        ws->meaning = PIXELS_HAM;
        return SUCCESS;
    }
    if (planes == TRUECOLOR_PLANES || planes == TRUECOLOR_ALPHA_PLANES) {
        // A colour map beside true colour describes no pixel: it is left unused, as the
        // peers leave it.
        ws->meaning = PIXELS_TRUECOLOR;
        return SUCCESS;
    }
    // Other pages with the hold-and-modify flag and more than 8 planes: the flag is left
    // unread, as netpbm leaves it (a multiple of three planes without a map is a deep picture).
    if (planes % DEEP_COMPONENTS == 0 && planes <= DEEP_MAX_PLANES) {
        // With a colour map such a page would be indices of more than 8 bits: not read.
        if (hasColorMap) return ERR_UNSUPPORTED;
        const uint8_t bitsEach = uint8_t(planes / DEEP_COMPONENTS);
        ws->directBits[0] = ws->directBits[1] = ws->directBits[2] = bitsEach;
        ws->meaning = PIXELS_DIRECT;
        return SUCCESS;
    }
    if (planes <= GREY_MAX_PLANES) {
        // With a colour map these would be indices of more than 8 bits: not read.
        if (hasColorMap) return ERR_UNSUPPORTED;
        ws->meaning = PIXELS_GREY;
        return SUCCESS;
    }
    return planeCountRefusal(planes);
}

}  // namespace

Result getLoadWorkspace(int32_t* size) {
    *size = READ_WORKSPACE_SIZE;
    return SUCCESS;
}

Result readGroupHeader(int32_t file, int32_t* remaining) {
    uint8_t header[GROUP_HEADER_LENGTH];
    int32_t got = 0;
    FLT_TRY(readUpTo(file, header, GROUP_HEADER_LENGTH, &got));
    if (got == 0) return GROUP_END_OF_FILE;
    if (got != GROUP_HEADER_LENGTH) return ERR_TRUNCATED;
    swapLongs(header, GROUP_HEADER_LENGTH);
    // An item shorter than its type field, or one reaching past the 32-bit file range, cannot
    // be stepped over.
    const int64_t rest = paddedSize(hostWord(header, HEADER_SIZE_OFFSET)) - GROUP_TYPE_LENGTH;
    if (rest < 0 || rest > INT32_MAX) return ERR_DAMAGED;
    *remaining = int32_t(rest);
    if (hostWord(header, HEADER_ID_OFFSET) != ID_FORM) return GROUP_NOT_FORM;
    return hostWord(header, GROUP_TYPE_OFFSET) == ID_ILBM ? GROUP_ILBM_PAGE : GROUP_OTHER_FORM;
}

namespace {

// Parses the page whose type is `formType` and whose chunks run from the current position to
// `pageEnd`. `outerCutShort`: the file ends before its outer group does, so image data that
// reach past the file's end are a file cut short, whatever they would still give.
[[nodiscard]] Result parsePage(int32_t file, CodecState* state, uint32_t formType, int64_t pageEnd,
                               int64_t fileEnd, bool outerCutShort = false) {
    ReadWorkspace* ws = readWorkspace(state);
    ws->hamFlag = 0;
    ws->colorMapPos = 0;
    ws->colorMapSize = 0;
    ws->bodyPos = 0;
    ws->bodySize = 0;
    ws->displayMode = 0;
    std::memset(ws->directBits, 0, sizeof ws->directBits);
    ws->runColor = 0;
    ws->runLeft = 0;
    ws->lineColors = LineColors{};
    ws->deep = DeepPage{};
    ws->layout = formType == ID_PBM                           ? LAYOUT_CHUNKY
                 : formType == ID_ACBM                        ? LAYOUT_CONTIGUOUS
                 : formType == ID_RGBN || formType == ID_RGB8 ? LAYOUT_COLOR_RUNS
                 : formType == ID_DEEP                        ? LAYOUT_DEEP
                                                              : LAYOUT_INTERLEAVED;
    ws->meaning = PIXELS_INDEXED;

    int32_t start = 0;
    FLT_TRY(currentPosition(file, &start));
    bool bodyCutShort = false;
    LineTableChunk lineTables{};
    FLT_TRY(findChunks(file, ws, PageSpan{start, pageEnd}, fileEnd, &bodyCutShort, &lineTables));
    if (outerCutShort && bodyCutShort) return ERR_TRUNCATED;
    const bool deep = ws->layout == LAYOUT_DEEP;
    if (deep) FLT_TRY(finishDeepHeader(ws));

    const uint8_t* bmhd = ws->bitmapHeader;
    const int32_t width = readBE16(bmhd + BMHD_WIDTH);
    const int32_t height = readBE16(bmhd + BMHD_HEIGHT);
    const int32_t planes = bmhd[BMHD_PLANES];
    uint8_t compression = bmhd[BMHD_COMPRESSION];
    FLT_TRY(classifyPixels(ws));
    // Colours changed line by line change the colours of colour-mapped pages (planar or one
    // byte per pixel) and the base colours of hold-and-modify; such pages are delivered as
    // 24-bit pixels. True colour and direct colour have no colours to change: the chunk is
    // left unread.
    if (lineTables.id != 0 && (ws->meaning == PIXELS_INDEXED || ws->meaning == PIXELS_HAM)) {
        FLT_TRY(readLineColors(file, lineTables.id, lineTables.data, lineTables.size, fileEnd,
                               ws->displayMode, readBE16(ws->bitmapHeader + BMHD_HEIGHT),
                               &ws->lineColors));
        if (ws->lineColors.tablePos != 0 && ws->meaning == PIXELS_INDEXED)
            ws->meaning = PIXELS_LINE_COLORS;
    }
    const bool ham = ws->meaning == PIXELS_HAM;
    ws->hamFlag = ham ? 1 : 0;

    // Contiguous planes marked ByteRun1 whose image data are exactly the planes' size are the
    // planes as stored (a writer that marks every page so): they are read as such.
    if (ws->layout == LAYOUT_CONTIGUOUS && compression == COMPRESSION_BYTERUN1 &&
        int64_t(ws->bodySize) == int64_t(planes) * planeRowLengthFor(width) * height) {
        compression = COMPRESSION_NONE;
        ws->bitmapHeader[BMHD_COMPRESSION] = COMPRESSION_NONE;
    }
    // Known compressions only: contiguous planes are stored as they are, and column runs pack
    // plane rows.
    const bool runs = ws->layout == LAYOUT_COLOR_RUNS;
    const bool knownCompression =
        deep ? true :  // checked with the chunks
            runs ? compression == COMPRESSION_COLOR_RUNS
                 : compression == COMPRESSION_NONE ||
                       (compression == COMPRESSION_BYTERUN1 && ws->layout != LAYOUT_CONTIGUOUS) ||
                       (compression == COMPRESSION_VERTICAL && ws->layout == LAYOUT_INTERLEAVED);
    if (!knownCompression) return compressionRefusal(compression);

    // A scanline: the plane rows and the mask row, or one byte per pixel padded to even.
    const int32_t planeRowLength = planeRowLengthFor(width);
    const bool masked = bmhd[BMHD_MASKING] == MASKING_HAS_MASK;
    const int32_t rows = masked && ws->layout == LAYOUT_INTERLEAVED ? planes + 1 : planes;
    // Runs of colours: the scanline's 24-bit pixels, and room for a pointer per plane row.
    const int64_t encodedRowLength =
        ws->layout == LAYOUT_CHUNKY ? (int64_t(width) + 1) / 2 * 2
        : deep ? std::max(deepScanlineLength(ws->deep, width), int64_t(rows) * planeRowLength)
        : runs ? std::max(3 * int64_t(width), int64_t(rows) * planeRowLength)
               : int64_t(rows) * planeRowLength;
    // The image data must at least hold the smallest packing of the picture.
    uint64_t unpacked = 0;
    const int64_t unpackedRowLength = runs ? 3 * int64_t(width) : encodedRowLength;
    if (!mulSize(uint64_t(unpackedRowLength), uint64_t(height), UINT64_MAX, &unpacked))
        return ERR_TOO_LARGE;
    const uint64_t smallest = deep ? deepSmallestData(ws->deep, width, height)
                                   : smallestPacking(unpacked, compression, planes);
    if (uint64_t(ws->bodySize) < smallest) return bodyCutShort ? ERR_TRUNCATED : ERR_DAMAGED;
    // Column runs are unpacked whole before the first row.
    if (compression == COMPRESSION_VERTICAL && unpacked > MAX_VERTICAL_UNPACKED)
        return ERR_TOO_LARGE;

    int32_t nameIndex = compression == COMPRESSION_NONE                  ? NAME_NO_COMPRESSION
                        : deep && compression == DEEP_COMPRESSION_DELTAS ? NAME_NIBBLE_DELTAS
                        : compression == COMPRESSION_VERTICAL            ? NAME_VERTICAL
                                                                         : NAME_RUN_LENGTH;
    if (ham && planes == 6) nameIndex += NAME_HAM6_STEP;
    if (ham && planes == 8) nameIndex += NAME_HAM8_STEP;

    const bool delivered24 = ws->meaning != PIXELS_INDEXED;
    state->colorKind = delivered24            ? COLOR_KIND_TRUECOLOR
                       : ws->colorMapPos == 0 ? COLOR_KIND_DEFAULT_PALETTE
                                              : COLOR_KIND_MAPPED;
    state->width = width;
    state->height = height;
    state->bitsPerPixel = delivered24 ? TRUECOLOR_PLANES : planes;
    state->colorOrder = KERNEL_ORDER_NATIVE;
    state->rowsPerStrip = 1;
    state->imageSize =
        imageSizeFor(packedRowLengthFor(state->width, state->bitsPerPixel), state->height);
    std::memcpy(state->compressionName, COMPRESSION_NAMES[nameIndex], COMPRESSION_NAME_LENGTH);
    state->planeRowLength = planeRowLength;
    state->encodedRowLength = int32_t(encodedRowLength);  // at most 33 x 8000 bytes
    state->bodyPosition = ws->bodyPos;
    return SUCCESS;
}

}  // namespace

Result parseIlbmForm(int32_t file, CodecState* state) {
    int32_t here = 0, length = 0;
    FLT_TRY(currentPosition(file, &here));
    FLT_TRY(fileLength(file, &length));
    FLT_TRY(seekTo(file, here));
    return parsePage(file, state, ID_ILBM, length, length);
}

namespace {

// Walks the items of a multi-page file, counting pages and parsing the requested one. Only
// FORM ILBM groups are pages, so that a page number means the same to every operation.
[[nodiscard]] Result scanPages(int32_t file, CodecState* state, int64_t outerSize,
                               const Extent& outer) {
    state->format = FORMAT_ILBM_CAT;
    const uint32_t requested = state->pageNumber;
    uint32_t pages = 0;
    int32_t lastPageStart = 0;
    int64_t lastPageEnd = 0;
    int32_t position = GROUP_HEADER_LENGTH;
    while (position < outer.end) {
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
            lastPageEnd = std::min<int64_t>(next, outer.end);
            if (requested == pages)
                FLT_TRY(parsePage(file, state, ID_ILBM, lastPageEnd, outer.end));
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
    return parsePage(file, state, ID_ILBM, lastPageEnd, outer.end);
}

bool isGroupId(uint32_t id) { return id == ID_FORM || id == ID_CAT || id == ID_LIST; }

}  // namespace

Result readHeader(int32_t file, CodecState* state) {
    ReadWorkspace* ws = readWorkspace(state);
    ws->planeTable = nullptr;
    ws->pixelPtrTable = nullptr;
    ws->indexRow = nullptr;
    ws->baseColorTable = nullptr;
    ws->baseColorCount = 0;
    ws->wholePlanes = nullptr;
    ws->rowsDone = 0;
    ws->pending = PendingGroup{};

    (void)seekFile(file, 0, KERNEL_SEEK_SET);  // a handle that is not open fails the read
    uint8_t header[GROUP_HEADER_LENGTH];
    int32_t got = 0;
    FLT_TRY(readUpTo(file, header, GROUP_HEADER_LENGTH, &got));
    const uint32_t outerId = got >= 4 ? readBE32(header) : 0;
    // Fewer than 12 bytes: an IFF file cut short, or no IFF file at all.
    if (got != GROUP_HEADER_LENGTH) return isGroupId(outerId) ? ERR_TRUNCATED : ERR_BAD_FORMAT;
    if (!isGroupId(outerId)) return ERR_BAD_FORMAT;
    swapLongs(header, GROUP_HEADER_LENGTH);
    const int64_t outerSize = paddedSize(hostWord(header, HEADER_SIZE_OFFSET));
    int32_t end = 0;
    FLT_TRY(fileLength(file, &end));
    const int64_t fileLength = end;
    // The outer group may lack the pad byte after its last chunk; bytes after a multi-page
    // file's group are not part of its pictures.
    const int64_t outerEnd = outerSize + CHUNK_HEADER_LENGTH;
    if (outerId != ID_FORM && fileLength + 1 < outerEnd) return ERR_TRUNCATED;
    const Extent outer{std::min(outerEnd, fileLength)};
    FLT_TRY(seekFile(file, GROUP_HEADER_LENGTH, KERNEL_SEEK_SET));

    switch (outerId) {
        case ID_CAT:
            return scanPages(file, state, outerSize, outer);
        case ID_FORM: {
            const uint32_t type = hostWord(header, GROUP_TYPE_OFFSET);
            if (type != ID_ILBM && type != ID_PBM && type != ID_ACBM && type != ID_RGBN &&
                type != ID_RGB8 && type != ID_DEEP)
                return ERR_BAD_FORMAT;
            state->pageCount = 1;
            state->pageNumber = 1;
            state->format = FORMAT_ILBM;
            // A single page's outer size that disagrees with the file (writers that count a
            // few bytes too many or too few, or leave the image data out of it) is not held
            // against chunks that lie whole inside the file: the page runs to the file's end.
            return parsePage(file, state, type, fileLength, fileLength, fileLength + 1 < outerEnd);
        }
        default:  // LIST
            return ERR_UNSUPPORTED;
    }
}
