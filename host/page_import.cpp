#include "host/page_import.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "abi/row_geometry.h"
#include "host/atomic_edit.h"
#include "host/colour_plan.h"
#include "host/file_kind.h"
#include "host/host_callbacks.h"
#include "host/image_source.h"
#include "host/output_rules.h"
#include "host/page_description.h"
#include "host/pending_output.h"
#include "host/result_messages.h"
#include "host/row_pass.h"
#include "host/standard_streams.h"

namespace host {

namespace {

struct ImportJob {
    ImageSource* source = nullptr;
    SourceShape shape;
    ColourPlan plan;
    std::vector<uint8_t> sourceRow, scratch, rowBuffer, paletteBlock;
    int32_t nextRow = 0;
    std::string error;  // set when a callback stops the save
    bool inputFailed = false;
};

using ImportSession = CallSession<ImportJob>;

int32_t FLT_CALL onBegin(KernelBitmap* bitmap, uint32_t* context, int32_t bitsPerPixel, uint32_t*,
                         uint8_t** rowBuffer, int32_t rowsPerStrip, uint32_t, uint32_t,
                         uint8_t** paletteBlock) {
    ImportJob& job = ImportSession::of(bitmap);
    *context = 0;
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
    if (firstRow != job.nextRow) {
        job.error = "the module asked for rows out of order";
        return HOST_STOPPED;
    }
    if (!job.source->readRow(job.sourceRow.data())) {
        job.error = job.source->error();
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    if (!job.plan.packRow(job.sourceRow.data(), job.shape.width, rowBuffer, &job.scratch)) {
        job.error = "row " + std::to_string(firstRow) + " has a palette index beyond the " +
                    std::to_string(1u << job.plan.bitsPerPixel) + " colours written";
        job.inputFailed = true;
        return HOST_STOPPED;
    }
    ++job.nextRow;
    return SUCCESS;
}

int32_t FLT_CALL onEnd(KernelBitmap*, uint32_t*, uint32_t*, uint8_t**, uint8_t**) {
    return SUCCESS;
}

// For an edit of an existing multi-page file: checks that it is one, and that the page to
// insert before or replace exists. Sets *append when an insert falls just past the last page.
bool checkTargetPage(const FilterModule& module, const std::string& output,
                     const ImportOptions& options, bool* append, std::string* error) {
    FltFileInfo info{};
    if (!describePage(module, output, 1, &info, error)) return false;
    if (info.format != FORMAT_ILBM_CAT) {
        *error = output +
                 ": is a single-page ILBM file; --append, --insert and --replace "
                 "add pages only to a multi-page file";
        return false;
    }
    const auto count = uint32_t(info.pageCount);
    if (options.placement == ImportOptions::Placement::Insert && options.page == count + 1) {
        *append = true;
        return true;
    }
    if ((options.placement == ImportOptions::Placement::Insert ||
         options.placement == ImportOptions::Placement::Replace) &&
        options.page > count) {
        *error = output + ": " + missingPageSentence(options.page, info.pageCount);
        return false;
    }
    return true;
}

}  // namespace

bool importImage(const FilterModule& module, const std::string& input, const std::string& output,
                 const ImportOptions& options, std::string* error) {
    if (!checkInputFile(input, error)) return false;
    const FileKind kind = kindFromContents(input);
    if (!isImageKind(kind)) {
        *error = input + ": not a PNG or netpbm (PBM, PGM, PPM, PAM) file";
        return false;
    }
    std::FILE* stream = std::fopen(input.c_str(), "rb");
    if (stream == nullptr) {
        *error = input + ": " + std::strerror(errno);
        return false;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(stream, std::fclose);
    const std::unique_ptr<ImageSource> source = makeImageSource(kind, stream);

    ImportJob job;
    job.source = source.get();
    job.shape.memoryBudget = options.memoryBudget;
    if (!source->readHeader(&job.shape)) {
        *error = input + ": " + source->error();
        return false;
    }
    if (job.shape.width > PAGE_DIMENSION_LIMIT || job.shape.height > PAGE_DIMENSION_LIMIT) {
        *error = input + ": the image is " + std::to_string(job.shape.width) + " x " +
                 std::to_string(job.shape.height) + " pixels; ILBM pages hold at most " +
                 std::to_string(PAGE_DIMENSION_LIMIT) + " in each direction";
        return false;
    }
    bool readAll = false;
    if (!planColours(input, kind, job.shape, options.bits, &job.plan, &readAll, error)) {
        *error = input + ": " + *error;
        return false;
    }

    // Where the page goes, and whether the file is new.
    const bool multiPage = options.placement != ImportOptions::Placement::NewFile;
    bool exists = false;
    if (multiPage) {
        std::string target;
        struct stat facts;
        if (!resolveTarget(output, &target, &exists, &facts, error)) return false;
    }
    const bool editInPlace = multiPage && exists;
    // Locked from here: the pages looked up are the pages the edit finds.
    FileEdit edit(options.inPlace ? FileEdit::Mode::InPlace : FileEdit::Mode::Atomic);
    if (editInPlace && !edit.open(output, error)) return false;
    bool append = options.placement == ImportOptions::Placement::Append;
    if (editInPlace && !checkTargetPage(module, output, options, &append, error)) return false;
    // An input that fails halfway would stop the save after the file was opened; make sure it
    // reads to the end before an existing file is touched.
    if (editInPlace && !readAll &&
        !passOverRows(
            input, kind, job.shape, [](const uint8_t*) {}, error)) {
        *error = input + ": " + *error;
        return false;
    }
    if (multiPage && !editInPlace && options.placement != ImportOptions::Placement::Append &&
        options.page > 1) {
        *error = output + ": does not exist yet, so the page it gets is page 1";
        return false;
    }
    PendingOutput pending(output);
    if (editInPlace && !edit.begin(error)) return false;
    OutputSpool spool;
    const bool toStandardOutput = isStandardStream(output);
    if (toStandardOutput && !spool.open(error)) return false;
    const std::string outputName = toStandardOutput ? STANDARD_OUTPUT_NAME : output;
    const std::string target = toStandardOutput ? spool.path()
                               : editInPlace    ? edit.workingPath()
                                                : pending.temporaryPath();

    const int32_t bits = job.plan.bitsPerPixel;
    job.sourceRow.assign(job.shape.rowBytes(), 0);
    job.rowBuffer.assign(size_t(packedRowLengthFor(job.shape.width, bits)), 0);
    job.paletteBlock.assign(size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * 256, 0);
    for (size_t i = 0; i < job.plan.palette.size() && i < 256; ++i)
        std::memcpy(&job.paletteBlock[size_t(PALETTE_BLOCK_ENTRIES_OFFSET) + 4 * i],
                    &job.plan.palette[i], 4);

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
    request.format = multiPage ? FORMAT_ILBM_CAT : FORMAT_ILBM;
    if (multiPage && !append) {
        request.pageFlags =
            options.placement == ImportOptions::Placement::Replace ? PAGE_REPLACE : PAGE_INSERT;
        request.pageNumber = options.page;
    }
    request.beginCallback = onBegin;
    request.stripCallback = onStrip;
    request.endCallback = onEnd;
    const Result result = module.save(&request);

    if (result == HOST_STOPPED) {
        *error = (job.inputFailed ? input : outputName) + ": " + job.error;
        return false;
    }
    if (result != SUCCESS) {
        *error = outputName + ": " +
                 describeResult(result, multiPage ? Operation::AddPage : Operation::Save);
        return false;
    }
    if (toStandardOutput) return spool.copyToStandardOutput(error);
    if (editInPlace) return edit.commit(error);
    if (!pending.commit(error)) {
        *error = output + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace host
