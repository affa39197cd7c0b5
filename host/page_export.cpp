#include "host/page_export.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <vector>

#include "abi/row_geometry.h"
#include "host/safety/file_state.h"
#include "host/host_callbacks.h"
#include "host/formats/chunk_text.h"
#include "host/formats/image_sink.h"
#include "host/square_pixel_sink.h"
#include "host/mask_plane_reader.h"
#include "host/page_chunks.h"
#include "host/page_description.h"
#include "host/safety/pending_output.h"
#include "host/result_messages.h"
#include "host/standard_streams.h"

namespace host {

namespace {

struct ExportJob {
    FltFileInfo info{};
    std::string input;
    FileState described;  // the input's state before fltInfo described the page
    ImageSink* sink = nullptr;
    int32_t packedRowLength = 0;
    int32_t nextRow = 0;
    bool started = false;
    std::string error;
    bool inputFailed = false;         // the error is the input's, not the output's
    int32_t transparentIndex = -1;    // the page's transparent colour, when it has one
    bool masked = false;              // the page has a mask plane
    MaskPlaneReader* mask = nullptr;  // which is read here, during a load
    std::vector<uint8_t> alpha;
    PictureNotes notes;  // from the page's chunks
};

using ExportSession = CallSession<ExportJob>;

std::vector<KernelColor> paletteEntries(KernelPalette palette) {
    std::vector<KernelColor> entries;
    if (palette == 0) return entries;
    const int32_t count = kernelPaletteSize(palette);
    if (count <= 0) return entries;
    entries.resize(size_t(count));
    kernelGetPaletteEntries(palette, 0, count, entries.data());
    return entries;
}

// The palette reaches the bitmap before the first strip, so the writer starts here.
bool startSink(ExportJob& job, const KernelBitmap& bitmap) {
    ImageShape shape;
    shape.width = job.info.width;
    shape.height = job.info.height;
    shape.bitsPerPixel = job.info.bitsPerPixel;
    if (shape.indexed()) shape.palette = paletteEntries(bitmap.palette);
    shape.transparentIndex = job.transparentIndex;
    shape.alphaPerPixel = job.masked;
    shape.notes = job.notes;
    job.started = true;
    if (!job.sink->begin(shape)) {
        job.error = job.sink->error();
        return false;
    }
    return true;
}

// Whether a strip is the one due next of the page fltInfo described: its rows follow on, lie
// inside the page, carry the first and last flags where the page starts and ends, and come
// in the colour kind described. Anything else means the module read another page than the
// one described (the file changed in between), and its strip is not read at all.
bool stripIsDue(const ExportJob& job, const KernelBitmap& bitmap, const uint8_t* strip,
                int32_t flags, int32_t firstRow, int32_t rowCount) {
    const int64_t end = int64_t(firstRow) + rowCount;
    return strip != nullptr && firstRow == job.nextRow && rowCount >= 1 && end <= job.info.height &&
           ((flags & STRIP_FIRST) != 0) == (firstRow == 0) &&
           ((flags & STRIP_LAST) != 0) == (end == job.info.height) &&
           bitmap.colorKind == job.info.colorKind;
}

int32_t FLT_CALL onRows(uint32_t, KernelBitmap* bitmap, uint8_t* strip, int32_t flags,
                        int32_t firstRow, int32_t rowCount, uint32_t) {
    ExportJob& job = ExportSession::of(bitmap);
    if (!stripIsDue(job, *bitmap, strip, flags, firstRow, rowCount)) {
        job.error = "the module delivered rows that do not match the page it described (rows " +
                    std::to_string(firstRow) + " to " +
                    std::to_string(int64_t(firstRow) + rowCount - 1) + " of " +
                    std::to_string(job.info.height) + ")";
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    // The module read the page's header before this first strip: a file that changed since
    // fltInfo described it may have given the strip another geometry, so it is not read.
    FileState now;
    if (firstRow == 0 && (!fileStateOf(job.input, &now) || now != job.described)) {
        job.error = "the file changed between the description of the page and its reading";
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    if (!job.started && !startSink(job, *bitmap)) return HOST_STOPPED;
    for (int32_t i = 0; i < rowCount; ++i) {
        if (job.mask != nullptr && !job.mask->nextRow(&job.alpha)) {
            job.error = "the mask plane cannot be read";
            job.inputFailed = true;
            return HOST_STOPPED;
        }
        if (!job.sink->writeRow(strip + size_t(i) * size_t(job.packedRowLength),
                                job.mask != nullptr ? job.alpha.data() : nullptr)) {
            job.error = job.sink->error();
            return HOST_STOPPED;
        }
    }
    job.nextRow += rowCount;
    return SUCCESS;
}

}  // namespace

namespace {

// Loads the described page of `input` into `sink`, up to and including its finish().
bool loadInto(const FilterModule& module, const std::string& input, uint32_t page,
              const std::string& outputName, ExportJob& job, ImageSink* sink, std::string* error) {
    job.sink = sink;
    job.nextRow = 0;
    MaskPlaneReader mask;
    job.mask = nullptr;
    if (job.masked) {
        if (!mask.open(input, page)) {
            *error = input + ": the mask plane cannot be read";
            return false;
        }
        job.mask = &mask;
    }
    job.started = false;
    job.inputFailed = false;
    ExportSession session{};
    session.job = &job;
    FltLoadRequest request{};
    request.fileName = input.c_str();
    request.bitmap = &session.bitmap;
    request.rowCallback = onRows;
    request.pageNumber = page;
    Result reason = SUCCESS;
    const Result result = module.run(FLT_OPERATION_LOAD, &request, &reason);
    if (session.bitmap.palette != 0) kernelReleasePalette(session.bitmap.palette);
    job.mask = nullptr;

    if (result == HOST_STOPPED) {
        *error = (job.inputFailed ? input : outputName) + ": " + job.error;
        return false;
    }
    if (result != SUCCESS) {
        *error = input + ": " + describeResult(reason, Operation::Load);
        return false;
    }
    if (job.nextRow != job.info.height) {
        *error = input + ": the module delivered " + std::to_string(job.nextRow) + " of " +
                 std::to_string(job.info.height) + " rows";
        return false;
    }
    if (!sink->finish()) {
        *error = outputName + ": " + sink->error();
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The notes of a page, from its chunks: said on the error stream where its text was cut or
// had bytes replaced.
PictureNotes notesOf(const PageChunks& chunks, const std::string& input) {
    PictureNotes notes;
    notes.xAspect = chunks.xAspect;
    notes.yAspect = chunks.yAspect;
    if (chunks.hasDpi) {
        notes.xDpi = chunks.xDpi;
        notes.yDpi = chunks.yDpi;
    }
    for (const TextChunk& chunk : chunks.texts) {
        PictureNotes::Text text;
        text.key = textKeyFor(chunk.id);
        text.text = decodeChunkText(chunk.bytes);
        if (chunk.truncated)
            std::fprintf(stderr, "ilbm: %s: the %s text of %u bytes is cut to the %zu kept\n",
                         input.c_str(), text.key, chunk.size, chunk.bytes.size());
        if (text.text.replaced)
            std::fprintf(stderr,
                         "ilbm: %s: the %s text is neither Latin-1 nor UTF-8: the bytes that "
                         "are neither are written as '?'\n",
                         input.c_str(), text.key);
        if (text.key != nullptr) notes.texts.push_back(std::move(text));
    }
    for (const ColourRange& range : chunks.ranges)
        if (range.active) notes.ranges.push_back(range);
    return notes;
}

}  // namespace

namespace {

// Describes the page and finds its transparency and notes, ready for loadInto.
bool preparePage(const FilterModule& module, const std::string& input, uint32_t page,
                 const ExportOptions& options, ExportJob& job, std::string* error) {
    job.input = input;
    if (!checkInputFile(input, error)) return false;
    if (!fileStateOf(input, &job.described)) {
        *error = input + ": " + std::strerror(errno);
        return false;
    }
    if (!describePage(module, input, page, &job.info, error)) return false;
    if (job.info.width < 1 || job.info.height < 1) {
        *error = input + ": the page has no pixels, and an image file needs at least one";
        return false;
    }
    job.packedRowLength = packedRowLengthFor(job.info.width, job.info.bitsPerPixel);
    // The writers read rows in the module's two pixel layouts and nothing beyond a row's
    // pixels; a page of any other bit count is refused before a row is read.
    ImageShape shape;
    shape.width = job.info.width;
    shape.height = job.info.height;
    shape.bitsPerPixel = job.info.bitsPerPixel;
    if (!shape.readable()) {
        *error = input + ": the page has " + std::to_string(shape.bitsPerPixel) +
                 " bits per pixel, which cannot be converted (pages of 1 to 8 or 24 bits can)";
        return false;
    }
    assert(shape.pixelBytes() <= size_t(job.packedRowLength));
    // Transparency from the page's own chunks: a transparent colour of a colour-mapped page,
    // or a mask plane.
    PageChunks chunks;
    if (readPageChunks(input, page != 0 ? page : 1, &chunks)) {
        if (chunks.masking == Masking::TransparentColour && shape.indexed())
            job.transparentIndex = int32_t(chunks.transparentColour);
        job.masked = chunks.masking == Masking::MaskPlane;
        job.notes = notesOf(chunks, input);
    }
    int32_t squareWidth = 0, squareHeight = 0;
    std::string reason;
    if (options.squarePixels &&
        !squarePixelSize(shape.width, shape.height, job.notes.xAspect, job.notes.yAspect,
                         &squareWidth, &squareHeight, &reason)) {
        *error = input + ": --square: " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool exportPageToSink(const FilterModule& module, const std::string& input, uint32_t page,
                      ImageSink* sink, const std::string& outputName, std::string* error) {
    ExportJob job;
    return preparePage(module, input, page, ExportOptions{}, job, error) &&
           loadInto(module, input, page, outputName, job, sink, error);
}

bool exportPageToStream(const FilterModule& module, const std::string& input, uint32_t page,
                        std::FILE* stream, FileKind kind, const std::string& outputName,
                        std::string* error, const ExportOptions& options) {
    ExportJob job;
    if (!preparePage(module, input, page, options, job, error)) return false;
    if (kind == FileKind::Pnm) {
        // The pixels choose between PBM, PGM and PPM: one reading of the page to see them.
        const std::unique_ptr<ImageSink> survey = makePnmKindSurvey(&kind);
        if (!loadInto(module, input, page, outputName, job, survey.get(), error)) return false;
    }
    std::unique_ptr<ImageSink> sink = makeImageSink(kind, stream);
    // A GIF keeps its palette, so that its colours can cycle.
    if (options.squarePixels) sink = makeSquarePixelSink(std::move(sink), kind == FileKind::Gif);
    if (!loadInto(module, input, page, outputName, job, sink.get(), error)) return false;
    for (const std::string& notice : sink->notices())
        std::fprintf(stderr, "ilbm: %s: %s\n", outputName.c_str(), notice.c_str());
    return true;
}

bool exportPage(const FilterModule& module, const std::string& input, uint32_t page,
                const std::string& output, FileKind kind, std::string* error,
                const ExportOptions& options) {
    if (isStandardStream(output)) {
        if (!exportPageToStream(module, input, page, stdout, kind, STANDARD_OUTPUT_NAME, error,
                                options))
            return false;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            *error = std::string(STANDARD_OUTPUT_NAME) + ": cannot write: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    PendingOutput pending(output);
    std::FILE* stream = pending.openStream(error);
    if (stream == nullptr) {
        *error = output + ": " + *error;
        return false;
    }
    if (!exportPageToStream(module, input, page, stream, kind, output, error, options))
        return false;
    if (!pending.commit(error)) {
        *error = output + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace host
