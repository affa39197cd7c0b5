/*
 * Saves a PNG, GIF or netpbm image as an ILBM page. The image is opened and its colours planned
 * first; then the module drives the save, asking for rows through callbacks that read, pack and
 * hand over one row at a time. The callbacks share one ImportJob, which they find again from the
 * bitmap the module passes them. A callback that cannot go on leaves its message in the job and
 * returns HOST_STOPPED, which the save turns into a sentence naming the file at fault.
 */
#include "host/page_import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "abi/row_geometry.h"
#include "host/colour_plan.h"
#include "host/formats/file_kind.h"
#include "host/host_callbacks.h"
#include "host/formats/image_source.h"
#include "host/page_description.h"
#include "host/page_extras.h"
#include "host/result_messages.h"

namespace host {

namespace {

// State of one save, shared by the callbacks. The module is given pointers into rowBuffer and
// paletteBlock, so these two are sized before it runs and must not be resized until it returns.
struct ImportJob {
    ImageSource* source = nullptr;
    SourceShape shape;
    ColourPlan plan;
    std::vector<uint8_t> sourceRow, scratch, rowBuffer, paletteBlock;
    int32_t nextRow = 0;
    std::string error;  // set when a callback stops the save
    // Chooses which name goes before the error: the image's when its data is at fault, otherwise
    // the output's.
    bool inputFailed = false;
};

using ImportSession = CallSession<ImportJob>;

int32_t FLT_CALL onBegin(KernelBitmap* bitmap, uint32_t* context, int32_t bitsPerPixel, uint32_t*,
                         uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t, uint32_t,
                         uint8_t** paletteBlock) {
    ImportJob& job = ImportSession::of(bitmap);
    *context = 0;
    // rowBuffer holds one row at the planned depth; a deeper row or a strip of several rows would
    // not fit in it.
    if (bitsPerPixel != job.plan.bitsPerPixel || rowsPerStrip != 1) {
        job.error = "the module asked for rows the tool did not prepare";
        return HOST_STOPPED;
    }
    *rowBuffer = job.rowBuffer.data();
    *paletteBlock = job.paletteBlock.data();
    return SUCCESS;
}

int32_t FLT_CALL onStrip(KernelBitmap* bitmap, uint32_t, uint8_t* rowBuffer, int32_t firstRow,
                         int32_t, uint32_t, uint32_t, uint32_t, uint8_t*) {
    ImportJob& job = ImportSession::of(bitmap);
    // The source is read forward, one row per call, with no way here to go back or skip. A strip
    // out of turn would get the wrong row's pixels, so it stops the save.
    if (firstRow != job.nextRow) {
        job.error = "the module asked for rows out of order";
        return HOST_STOPPED;
    }
    if (!job.source->readRow(job.sourceRow.data())) {
        job.error = job.source->error();
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    // Packing fails on an index the page's depth cannot hold: a 4-bit page has 1 << 4 = 16
    // colours, so index 16 is refused.
    if (!job.plan.packRow(job.sourceRow.data(), job.shape.width, rowBuffer, &job.scratch)) {
        job.error = "row " + std::to_string(firstRow) + " has a palette index beyond the " +
                    std::to_string(1u << job.plan.bitsPerPixel) + " colours written";
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    ++job.nextRow;
    return SUCCESS;
}

// Nothing to release here: the buffers belong to the job and go with it.
int32_t FLT_CALL onEnd(KernelBitmap*, uint32_t*, uint32_t*, uint8_t**, uint8_t**) {
    return SUCCESS;
}

}  // namespace

// The source reads from the stream kept beside it in `image`, so the OpenedImage must outlive any
// use of the source. With checkSize false the page limit is not applied, and a caller has to deal
// with larger images itself. After a failure `image` may be partly filled.
bool openImage(const std::string& input, const ImportOptions& options, OpenedImage* image,
               std::string* error, bool checkSize, const char* sizeHint) {
    if (!checkInputFile(input, error)) return false;
    image->kind = kindFromContents(input);
    if (!isImageKind(image->kind)) {
        *error = input + ": not a PNG, GIF or netpbm (PBM, PGM, PPM, PAM) file";
        return false;
    }
    image->stream.reset(std::fopen(input.c_str(), "rb"));
    if (image->stream == nullptr) {
        *error = input + ": " + std::strerror(errno);
        return false;
    }
    image->source = makeImageSource(image->kind, image->stream.get());
    // The shape carries the budget and the frame into readHeader and the image's facts out of it,
    // so both are set before the call.
    image->shape.memoryBudget = options.memoryBudget;
    image->shape.frame = options.frame;
    if (!image->source->readHeader(&image->shape)) {
        *error = input + ": " + image->source->error();
        return false;
    }
    if (checkSize &&
        (image->shape.width > PAGE_DIMENSION_LIMIT || image->shape.height > PAGE_DIMENSION_LIMIT)) {
        *error = input + ": the image is " + std::to_string(image->shape.width) + " x " +
                 std::to_string(image->shape.height) + " pixels; ILBM pages hold at most " +
                 std::to_string(PAGE_DIMENSION_LIMIT) + " in each direction" + sizeHint;
        return false;
    }
    return true;
}

// The page's index of the image's transparent colour, -1 when the page has none.
int32_t transparentIndexOf(const SourceShape& shape, const ColourPlan& plan) {
    if (shape.transparentIndex >= 0 && shape.transparentIndex < 256) {
        const auto index = size_t(shape.transparentIndex);
        if (plan.mapping == ColourPlan::Mapping::Indices) return shape.transparentIndex;
        if (plan.mapping == ColourPlan::Mapping::Remapped) {
            // Entries no pixel uses are not in the page; the colour may then be absent.
            const uint8_t mapped = plan.remap[index];
            // Only the first three bytes, the colour itself, are compared. If image index 5 maps
            // to page index 2, the answer is 2 when page entry 2 has the colour of image entry 5,
            // and -1 when it has another.
            return mapped < plan.palette.size() && index < shape.palette.size() &&
                           std::memcmp(&plan.palette[mapped], &shape.palette[index], 3) == 0
                       ? int32_t(mapped)
                       : -1;
        }
        return -1;
    }
    // A transparent colour given as RGB has no index of its own; the plan's lookup gives the one
    // its pixels are written with.
    if (shape.transparentRgb >= 0 && plan.mapping == ColourPlan::Mapping::Lookup) {
        const auto found = plan.lookup.find(uint32_t(shape.transparentRgb));
        return found != plan.lookup.end() ? int32_t(found->second) : -1;
    }
    return -1;
}

// Goes no further than the header and the size, and closes the image again. Damaged pixel data or
// colours that cannot be planned still show up only in the save.
bool checkImportable(const std::string& input, const ImportOptions& options, std::string* error) {
    OpenedImage image;
    return openImage(input, options, &image, error);
}

// The order matters: the colour plan fixes the depth, the depth sizes the buffers, and the buffers
// must be ready when the module calls back. *transparentIndex is set before the save starts, so it
// may hold a value even when false is returned.
bool saveImageAsPage(const FilterModule& module, const std::string& input,
                     const std::string& target, const std::string& outputName,
                     const PagePlacement& placement, const ImportOptions& options,
                     int32_t* transparentIndex, std::string* error) {
    OpenedImage image;
    if (!openImage(input, options, &image, error)) return false;
    ImportJob job;
    job.source = image.source.get();
    job.shape = image.shape;
    bool readAll = false;
    if (!planColours(input, image.kind, job.shape, options.bits, &job.plan, &readAll, error)) {
        *error = input + ": " + *error;
        return false;
    }

    *transparentIndex = transparentIndexOf(image.shape, job.plan);
    // Lost transparency is reported but does not stop the save.
    if (image.shape.alphaDropped)
        std::fprintf(stderr,
                     "ilbm: %s: partial alpha is dropped: a page keeps one transparent "
                     "colour at most\n",
                     input.c_str());
    else if (*transparentIndex < 0 &&
             (image.shape.transparentIndex >= 0 || image.shape.transparentRgb >= 0) &&
             job.plan.bitsPerPixel == TRUE_COLOUR_BITS)
        std::fprintf(stderr,
                     "ilbm: %s: the transparent colour is dropped: a 24-bit page has "
                     "none\n",
                     input.c_str());

    const int32_t bits = job.plan.bitsPerPixel;
    job.sourceRow.assign(job.shape.rowBytes(), 0);
    job.rowBuffer.assign(size_t(packedRowLengthFor(job.shape.width, bits)), 0);
    // Room for 256 entries of 4 bytes whatever the depth. A 16-colour palette fills the first 64
    // bytes of the entries and leaves the other 960 zero.
    job.paletteBlock.assign(size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * 256, 0);
    for (size_t i = 0; i < job.plan.palette.size() && i < 256; ++i)
        std::memcpy(&job.paletteBlock[size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * i],
                    &job.plan.palette[i], 4);

    // The module sees only the bitmap inside the session; ImportSession::of leads from it back to
    // the job. Session and job must both last until the module returns.
    ImportSession session{};
    session.job = &job;
    session.bitmap.width = job.shape.width;
    session.bitmap.height = job.shape.height;
    session.bitmap.bitsPerPixel = bits;
    session.bitmap.colorOrder = KERNEL_ORDER_NATIVE;
    session.bitmap.colorKind = bits == 24 ? COLOR_KIND_TRUECOLOR : COLOR_KIND_MAPPED;

    FltSaveRequest request{};
    request.fileName = target.c_str();
    request.bitmap = &session.bitmap;
    request.bitsPerPixel = bits;
    request.format = placement.multiPage ? FORMAT_ILBM_CAT : FORMAT_ILBM;
    // For a single-page file the page flags and number stay zero from the initialisation.
    if (placement.multiPage) {
        request.pageFlags = placement.flags;
        request.pageNumber = placement.page;
    }
    request.beginCallback = onBegin;
    request.stripCallback = onStrip;
    request.endCallback = onEnd;
    Result reason = SUCCESS;
    // Extras given in the options replace the image's own notes as a whole and are not merged with
    // them; an empty set therefore drops the image's aspect and texts.
    const PageExtras extras =
        options.extras != nullptr ? *options.extras : pageExtrasFor(image.shape.notes);
    for (const std::string& notice : image.shape.notices)
        std::fprintf(stderr, "ilbm: %s: %s\n", input.c_str(), notice.c_str());
    // The extended call is used only when there is something to add and the module offers it.
    // Otherwise the plain save runs, with a warning if extras are lost by it.
    const bool extended = !extras.empty() && module.saveExtended != nullptr;
    if (!extras.empty() && !extended)
        std::fprintf(stderr,
                     "ilbm: %s: the module has no fltSaveExtended: the page is written without "
                     "the image's aspect and text\n",
                     input.c_str());
    // Points into `extras`, which therefore has to stay in scope until the module has run.
    const FltSaveExtras record = saveExtrasFor(extras);
    const Result result = extended
                              ? module.run(FLT_OPERATION_SAVE_EXTENDED, &request, &reason, &record)
                              : module.run(FLT_OPERATION_SAVE, &request, &reason);

    // Checked before the general failure, because job.error tells exactly what stopped the save,
    // while describeResult knows only the module's reason code.
    if (result == HOST_STOPPED) {
        *error = (job.inputFailed ? input : outputName) + ": " + job.error;
        return false;
    }
    if (result != SUCCESS) {
        *error = outputName + ": " +
                 describeResult(reason, placement.multiPage ? Operation::AddPage : Operation::Save);
        return false;
    }
    return true;
}

}  // namespace host
