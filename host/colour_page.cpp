/*
 * Makes a page with the colour engine from an image and saves it through a filter module.
 * makeColourPage reads the picture as RGB, scales it if a fit is set, runs the colour search and
 * writes the preview if one is named; its result waits in a ColourPage. saveColourPage then
 * describes that page to the module, which fetches the pixel values row by row through onBegin,
 * onStrip and onEnd. The callbacks share a ColourJob reached through the bitmap, and leave their
 * error sentence there when they stop the save. Both steps need the same colour options, because
 * the display mode and aspect are derived again at saving.
 */
#include "host/colour_page.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "abi/row_geometry.h"
#include "host/colour_progress.h"
#include "host/formats/file_kind.h"
#include "host/formats/image_source.h"
#include "host/host_callbacks.h"
#include "host/page_extras.h"
#include "host/page_description.h"
#include "host/resampler.h"
#include "host/result_messages.h"
#include "iff/byte_order.h"

namespace host {

namespace {

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The whole picture as RGB, rows of 3 bytes a pixel.
bool readPicture(const std::string& input, const ImportOptions& options, OpenedImage* picture,
                 std::vector<uint8_t>* rgb, std::string* error) {
    const SourceShape& shape = picture->shape;
    // Multiplied in 64 bits so that large sides cannot wrap before the budget check. 2000 x 1500
    // pixels need 9,000,000 bytes, which the message gives as 8 MiB because the shift rounds down.
    const uint64_t bytes = uint64_t(shape.width) * uint64_t(shape.height) * 3;
    if (bytes > options.memoryBudget) {
        *error = input + ": the image's " + std::to_string(shape.width) + " x " +
                 std::to_string(shape.height) + " pixels need " + std::to_string(bytes >> 20) +
                 " MiB to convert, more than --max-memory allows";
        return false;
    }
    // Both buffers are allocated inside the try, so running out of memory becomes an ordinary
    // error sentence.
    try {
        rgb->assign(size_t(bytes), 0);
        std::vector<uint8_t> row(shape.rowBytes());
        for (int32_t y = 0; y < shape.height; ++y) {
            // The source hands out one row per call, so the rows must be read in order and each
            // exactly once.
            if (!picture->source->readRow(row.data())) {
                *error = input + ": " + picture->source->error();
                return false;
            }
            uint8_t* out = rgb->data() + size_t(y) * size_t(shape.width) * 3;
            for (int32_t x = 0; x < shape.width; ++x, out += 3) {
                if (shape.indexed) {
                    const uint8_t index = row[size_t(x)];
                    KernelColor colour{0, 0, 0, 0};
                    // An index past the end of the palette turns black instead of reading beyond
                    // it.
                    if (index < shape.palette.size()) colour = shape.palette[index];
                    out[0] = colour.red;
                    out[1] = colour.green;
                    out[2] = colour.blue;
                } else {
                    // Unindexed rows come with blue first, while the engine's view wants red
                    // first, so the outer bytes change places.
                    const uint8_t* bgr = &row[size_t(x) * 3];
                    out[0] = bgr[2];
                    out[1] = bgr[1];
                    out[2] = bgr[0];
                }
            }
        }
    } catch (const std::bad_alloc&) {
        *error = input + ": out of memory reading the image";
        return false;
    }
    return true;
}

// "The image is larger than the engine takes." as the tool's sentences go.
std::string asClause(std::string sentence) {
    // Lets an engine message follow "name: ". Only one final full stop and an ASCII capital are
    // changed; an empty sentence passes through.
    if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
    if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') sentence[0] += 'a' - 'A';
    return sentence;
}

// The page as a reader shows it, as a binary PPM.
bool writePreview(const std::string& path, const ilbmcolour::Conversion& conversion,
                  std::string* error) {
    // Decoding comes before the file is opened, so a failure here neither creates nor truncates
    // the preview file.
    std::vector<ilbmcolour::Rgb> pixels;
    if (!ilbmcolour::decodeConversion(conversion, &pixels)) {
        *error = path + ": out of memory making the preview";
        return false;
    }
    // The handle closes itself on each return path, and a null one is never passed to fclose.
    const FileCloser stream(std::fopen(path.c_str(), "wb"), std::fclose);
    if (stream == nullptr) {
        *error = path + ": cannot write the preview: " + std::strerror(errno);
        return false;
    }
    const std::string header = "P6\n" + std::to_string(conversion.width) + " " +
                               std::to_string(conversion.height) + "\n255\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), stream.get()) == header.size();
    // Once a write has failed, `ok` short-circuits the remaining writes.
    for (const ilbmcolour::Rgb& pixel : pixels) {
        const uint8_t rgb[3] = {pixel.r, pixel.g, pixel.b};
        ok = ok && std::fwrite(rgb, 1, 3, stream.get()) == 3;
    }
    // The flush brings out errors on data still buffered, which would be lost later because the
    // closer's result is discarded. It stands before `&& ok` so that it runs even after a failed
    // write.
    ok = std::fflush(stream.get()) == 0 && ok;
    if (!ok) *error = path + ": cannot write the preview: " + std::strerror(errno);
    return ok;
}

// "out.ppm" and 2 give "out-2.ppm".
std::string previewName(const std::string& path, uint32_t page) {
    if (page <= 1) return path;
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a directory name or at the start of the file name begins no extension, so the
    // number goes at the end: "a.b/out" and 2 give "a.b/out-2".
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(page) + path.substr(dot);
}

// A SHAM chunk: a version word 0, then a table of 16 colours (words 0x0RGB) for every line, or
// for every pair of lines of an interlaced page.
std::vector<uint8_t> shamChunk(const ilbmcolour::Conversion& conversion) {
    // The size counts the version word and the colours but not the 8-byte chunk header. 200 tables
    // of 16 colours give 2 + 3200 * 2 = 6402. It is even by construction, so the chunk needs no
    // pad byte.
    const uint32_t size = 2 + uint32_t(conversion.linePalettes.size()) * 2;
    std::vector<uint8_t> chunk(8 + size, 0);
    std::memcpy(chunk.data(), "SHAM", 4);
    writeBE32(chunk.data() + 4, size);
    // Skips the name, the size and the version word, which is already zero from the vector's fill.
    uint8_t* at = chunk.data() + 10;
    for (const ilbmcolour::Rgb& c : conversion.linePalettes) {
        // Keeps the top four bits of each component: red 0xFF, green 0x80 and blue 0x10 pack to
        // 0xF81.
        writeBE16(at, uint16_t(((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4)));
        at += 2;
    }
    return chunk;
}

// What the callbacks need during one save. The conversion is borrowed and must outlive the
// module's call; `error` is read after the module returns HOST_STOPPED.
struct ColourJob {
    const ilbmcolour::Conversion* conversion = nullptr;
    std::vector<uint8_t> row;  // one packed row of 8-bit values
    // The row onStrip expects next, which is also the number of rows handed over so far.
    int32_t nextRow = 0;
    std::string error;
};

using ColourSession = CallSession<ColourJob>;

// Accepts nothing but 8-bit rows, one to a strip, because job.row has room for exactly one such
// row. The buffer given to the module stays the job's property.
int32_t FLT_CALL onBegin(KernelBitmap* bitmap, uint32_t* context, int32_t bitsPerPixel, uint32_t*,
                         uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t, uint32_t,
                         uint8_t** paletteBlock) {
    ColourJob& job = ColourSession::of(bitmap);
    *context = 0;
    if (bitsPerPixel != 8 || rowsPerStrip != 1) {
        job.error = "the module asked for rows the tool did not prepare";
        return HOST_STOPPED;
    }
    *rowBuffer = job.row.data();
    *paletteBlock = nullptr;  // the colour map is in the extras
    return SUCCESS;
}

// Rows must come from 0 upwards without gaps or repeats. The equality test also rules out a
// negative row, and the height test keeps the copy inside the values.
int32_t FLT_CALL onStrip(KernelBitmap* bitmap, uint32_t, uint8_t* rowBuffer, int32_t firstRow,
                         int32_t, uint32_t, uint32_t, uint32_t, uint8_t*) {
    ColourJob& job = ColourSession::of(bitmap);
    if (firstRow != job.nextRow || firstRow >= job.conversion->height) {
        job.error = "the module asked for rows out of order";
        return HOST_STOPPED;
    }
    const size_t width = size_t(job.conversion->width);
    // The values are one byte a pixel without padding, so row y starts at y * width. Only `width`
    // bytes are copied, even if the packed row is longer.
    std::memcpy(rowBuffer, job.conversion->values.data() + size_t(firstRow) * width, width);
    ++job.nextRow;
    return SUCCESS;
}

// Nothing to release here: the job and its row buffer belong to saveColourPage.
int32_t FLT_CALL onEnd(KernelBitmap*, uint32_t*, uint32_t*, uint8_t**, uint8_t**) {
    return SUCCESS;
}

}  // namespace

// Fills `page` for saveColourPage. After a false return the page may be partly filled and must not
// be saved. The module is checked first, so that a missing function shows before a long colour
// search rather than after it.
bool makeColourPage(const FilterModule& module, const std::string& input,
                    const ImportOptions& options, const ColourModeOptions& colour, ColourPage* page,
                    std::string* error) {
    if (module.saveExtended == nullptr) {
        *error = module.path + ": the module has no fltSaveExtended, which --mode needs";
        return false;
    }
    OpenedImage picture;
    if (!openImage(input, options, &picture, error, colour.fitWidth == 0,
                   " (--fit WxH makes it smaller)"))
        return false;
    std::vector<uint8_t> rgb;
    if (!readPicture(input, options, &picture, &rgb, error)) return false;
    const SourceShape& shape = picture.shape;
    // Palette index 0 can be the transparent one, hence the test for >= 0 rather than for
    // non-zero.
    if (colour.notes &&
        (shape.alphaDropped || shape.transparentIndex >= 0 || shape.transparentRgb >= 0))
        std::fprintf(stderr, "ilbm: %s: transparency is dropped: a --mode page has none\n",
                     input.c_str());
    // Of the picture's notes the page keeps the text: its pixel aspect is the mode's display's,
    // and a resolution would not hold for a fitted picture.
    if (options.extras != nullptr) {
        // Extras supplied by the caller replace the picture's own notes entirely, and its notices
        // are then not printed either.
        page->chunks = options.extras->chunks;
    } else {
        PictureNotes texts = shape.notes;
        texts.xAspect = texts.yAspect = 0;
        texts.xDpi = texts.yDpi = 0;
        page->chunks = pageExtrasFor(texts).chunks;
        if (colour.notes)
            for (const std::string& notice : shape.notices)
                std::fprintf(stderr, "ilbm: %s: %s\n", input.c_str(), notice.c_str());
    }

    int32_t width = shape.width, height = shape.height;
    if (colour.fitWidth != 0) {
        int32_t fittedWidth = 0, fittedHeight = 0;
        fittedSize(colour, width, height, &fittedWidth, &fittedHeight);
        // Sides that each pass the --fit check can still multiply to over a billion pixels, so the
        // product is tested too, before memory is spent on resampling.
        if (int64_t(fittedWidth) * fittedHeight > COLOUR_ENGINE_PIXEL_LIMIT) {
            *error = input + ": fitted to " + std::to_string(colour.fitWidth) + " x " +
                     std::to_string(colour.fitHeight) + " the picture is " +
                     std::to_string(fittedWidth) + " x " + std::to_string(fittedHeight) +
                     " pixels, more than the colour engine takes (" +
                     std::to_string(COLOUR_ENGINE_PIXEL_LIMIT) + ")";
            return false;
        }
        // A picture that already has the fitted size skips the resampler and keeps its exact
        // pixels.
        if (fittedWidth != width || fittedHeight != height) {
            std::vector<uint8_t> fitted;
            std::string why;
            if (!resamplePixels(rgb.data(), width, height, 3, fittedWidth, fittedHeight,
                                ResampleFilter::Smooth, &fitted, &why)) {
                *error = input + ": " + why;
                return false;
            }
            // The pixels and both sides have to change together, since the view's stride is
            // computed from the width below.
            rgb.swap(fitted);
            width = fittedWidth;
            height = fittedHeight;
        }
    }

    page->what = input + ": " + modeName(colour);
    ilbmcolour::Conversion& conversion = page->conversion;
    {
        // The progress object lives just for this block, so it is gone before the errors below are
        // reported.
        ColourProgress progress(page->what, colour.progressLine, colour.progress);
        ilbmcolour::ImageView view;
        view.width = width;
        view.height = height;
        // Rows are packed without padding, 960 bytes for a width of 320. The view borrows `rgb`,
        // which must stay unchanged until convert returns.
        view.stride = std::ptrdiff_t(width) * 3;
        view.pixels = rgb.data();
        conversion = ilbmcolour::convert(view, colour.engine, progress.callback());
    }
    // Tested before the general failure so that a stopped search gets its own sentence instead of
    // the engine's.
    if (conversion.status == ilbmcolour::Status::cancelled) {
        *error = input + ": the colour search was stopped";
        return false;
    }
    // The engine's message is preferred; the name of the status stands in when there is none.
    if (conversion.status != ilbmcolour::Status::ok) {
        *error = input + ": " +
                 asClause(conversion.message.empty()
                              ? std::string(ilbmcolour::statusName(conversion.status))
                              : conversion.message);
        return false;
    }
    // The counter goes up only when a preview is asked for, so a run writes out.ppm, out-2.ppm and
    // so on. It lives in the options, which must therefore be the same object for all pages of the
    // run.
    if (!colour.preview.empty() &&
        !writePreview(previewName(colour.preview, ++colour.pagesPreviewed), conversion, error))
        return false;

    return true;
}

// Needs a page that makeColourPage finished, and the options it was made with. The pixels, palette
// and plane count come from the conversion, but the display mode and aspect from `colour`.
bool saveColourPage(const FilterModule& module, const ColourPage& page, const std::string& target,
                    const std::string& outputName, const PagePlacement& placement,
                    const ColourModeOptions& colour, std::string* error) {
    const ilbmcolour::Conversion& conversion = page.conversion;
    const int32_t width = conversion.width, height = conversion.height;
    // The base colours: the first 32 of extra half-brite's 64 (a reader makes the halves).
    using ilbmcolour::Mode;
    size_t mapColours = conversion.palette.size();
    if (conversion.mode == Mode::ehb) mapColours = 32;
    // Four bytes an entry in the order blue, green, red, with the last left at 0. Pure red as
    // colour 1 puts 0xFF in byte 6.
    std::vector<uint8_t> colourMap(mapColours * 4, 0);
    for (size_t i = 0; i < mapColours; ++i) {
        const ilbmcolour::Rgb c = conversion.palette[i];
        colourMap[4 * i] = c.b;
        colourMap[4 * i + 1] = c.g;
        colourMap[4 * i + 2] = c.r;
    }
    std::vector<uint8_t> chunks;
    // The line palettes go ahead of the chunks carried over from the picture.
    if (conversion.mode == Mode::sham) chunks = shamChunk(conversion);
    chunks.insert(chunks.end(), page.chunks.begin(), page.chunks.end());

    FltSaveExtras extras{};
    extras.recordSize = sizeof extras;
    // Each bit marks a member as filled in. EXTRA_CHUNKS is added further down only if there are
    // chunks, so the module is never pointed at an empty list.
    extras.fields = EXTRA_DISPLAY_MODE | EXTRA_PLANES | EXTRA_COLOR_MAP | EXTRA_ASPECT;
    extras.displayMode = displayModeOf(colour);
    extras.planeCount = conversion.planes;
    pixelAspectOf(colour, &extras.xAspect, &extras.yAspect);
    extras.colorCount = int32_t(mapColours);
    // The extras hold bare pointers into `colourMap` and `chunks`, so neither vector may be
    // resized or destroyed before saveExtended returns.
    extras.colorMap = colourMap.data();
    if (!chunks.empty()) {
        extras.fields |= EXTRA_CHUNKS;
        extras.chunksLength = int32_t(chunks.size());
        extras.chunks = chunks.data();
    }

    ColourJob job;
    job.conversion = &conversion;
    job.row.assign(size_t(packedRowLengthFor(width, 8)), 0);
    // The callbacks find the job through the bitmap pointer they are given, so the request must
    // point at the bitmap inside this session, which has to live through the whole call.
    ColourSession session{};
    session.job = &job;
    session.bitmap.width = width;
    session.bitmap.height = height;
    session.bitmap.bitsPerPixel = 8;
    session.bitmap.colorOrder = KERNEL_ORDER_NATIVE;
    session.bitmap.colorKind = COLOR_KIND_MAPPED;

    FltSaveRequest request{};
    request.fileName = target.c_str();
    request.bitmap = &session.bitmap;
    request.bitsPerPixel = 8;
    request.format = placement.multiPage ? FORMAT_ILBM_CAT : FORMAT_ILBM;
    // For a single page the flags and number stay zero from the initialiser.
    if (placement.multiPage) {
        request.pageFlags = placement.flags;
        request.pageNumber = placement.page;
    }
    request.beginCallback = onBegin;
    request.stripCallback = onStrip;
    request.endCallback = onEnd;
    const Result result = module.saveExtended(&request, &extras);
    // This result comes from onBegin or onStrip, which have put their reason in job.error, so it
    // is handled apart from the module's own codes.
    if (result == HOST_STOPPED) {
        *error = outputName + ": " + job.error;
        return false;
    }
    if (result != SUCCESS) {
        *error = outputName + ": " +
                 describeResult(result, placement.multiPage ? Operation::AddPage : Operation::Save);
        return false;
    }
    // The summary is for someone watching: it is left out when stderr is not a terminal or the
    // progress line is turned off.
    if (colour.progressLine && isatty(STDERR_FILENO) != 0)
        std::fprintf(stderr, "ilbm: %s, %d x %d: %.2f dB PSNR, mean CIELAB difference %.2f\n",
                     page.what.c_str(), int(width), int(height), conversion.psnr,
                     conversion.meanDeltaE);
    return true;
}

}  // namespace host
