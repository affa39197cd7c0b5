// Pages written from the caller's pixels: a new file (or a buffer, from a file in a scratch
// folder), and the edits of an existing file. The tool's target and edit pieces do the work,
// with the same safety as the tool: a new file appears only when complete; an edit works on a
// synchronised copy under a lock, renamed over the file when complete (or, asked for, on the
// file itself).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/colour_plan.h"
#include "host/ilbm_target.h"
#include "host/page_description.h"
#include "host/result_messages.h"
#include "host/safety/atomic_edit.h"
#include "kernel/kernel_ledger.h"
#include "lib/image_spool.h"
#include "lib/module_access.h"
#include "lib/write_modes.h"

using ilbmlib::fail;
using ilbmlib::Failure;
using ilbmlib::guarded;

namespace ilbmlib {

namespace {

// A private folder for a file written to memory, removed with what it holds.
class ScratchFolder {
public:
    // The file goes first because rmdir removes only an empty folder. An empty path_ means make()
    // never succeeded, so there is nothing to remove. Results are not looked at: anything else put
    // in the folder makes rmdir fail and the folder stays.
    ~ScratchFolder() {
        if (path_.empty()) return;
        ::unlink(file().c_str());
        ::rmdir(path_.c_str());
    }
    bool make() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. With TMPDIR=/var/tmp the pattern is
        // /var/tmp/ilbm-lib-XXXXXX; mkdtemp overwrites the six X's in place, so it needs the
        // string's own writable buffer, and afterwards the pattern is the folder's real name.
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ilbm-lib-XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr) return false;
        path_ = pattern;
        return true;
    }
    std::string file() const { return path_ + "/page.iff"; }

private:
    // Empty until make() succeeds; the destructor relies on this to tell whether there is a folder
    // to remove.
    std::string path_;
};

// The sentence with the spool files' names put as the pages they hold.
std::string renamed(std::string sentence, const std::string& from, const std::string& to) {
    // Each search starts again from the beginning, so `to` must not contain `from`, and `from`
    // must not be empty, or the loop would not end.
    for (size_t at; (at = sentence.find(from)) != std::string::npos;)
        sentence.replace(at, from.size(), to);
    return sentence;
}

// Call this once the target or edit has been destroyed, so that what it releases on destruction is
// already counted. By then the file has been finished or committed: an ILBM_ERROR_INTERNAL from
// here does not take the written file back.
ilbm_status checkBooks(const KernelLedger& books, const std::string& path, Failure* failure) {
    const std::string left = books.unbalanced();
    if (left.empty()) return ILBM_OK;
    return fail(failure, ILBM_ERROR_INTERNAL,
                path + ": internal error: the writing left " + left + " behind");
}

// What an edit finds of the file before it: its page count, for the page numbers asked for.
ilbm_status pageCountOf(const host::FilterModule& module, const std::string& path, int32_t* count,
                        Failure* failure) {
    std::string error;
    // Checked before the module sees the file, so that an unusable input file is reported as
    // ILBM_ERROR_IO and only a file whose page cannot be described as ILBM_ERROR_FORMAT.
    if (!host::checkInputFile(path, &error)) return fail(failure, ILBM_ERROR_IO, error);
    FltFileInfo info{};
    // The page count comes along with the description of page 1, so a file whose first page cannot
    // be described cannot be edited here either.
    if (!host::describePage(module, path, 1, &info, &error))
        return fail(failure, ILBM_ERROR_FORMAT, error);
    *count = info.pageCount;
    return ILBM_OK;
}

// The caller's progress callback as the colour engine calls it, for page `page` of those
// written; whether it asked to stop.
struct ProgressRelay {
    ilbm_progress_callback callback = nullptr;
    void* user = nullptr;
    uint32_t page = 0;
    // Lets addPages tell a stop asked for by the caller from any other failure of addImage, since
    // both come back as false with a sentence.
    bool stopped = false;

    static bool report(void* context, double fraction) {
        auto* relay = static_cast<ProgressRelay*>(context);
        // The two conventions are opposite: the caller's callback returns 0 to go on, while the
        // engine is given true to go on. The callback is not tested for null here; addPages
        // installs the relay only when there is one.
        if (relay->callback(relay->user, relay->page, fraction) == 0) return true;
        relay->stopped = true;
        return false;
    }
};

// Adds the images to `target` (opened) one by one at `position` (0: after the last page).
ilbm_status addPages(host::IlbmTarget* target, const ilbm_image* images, size_t count,
                     uint32_t position, bool replace, const ilbm_write_options& options,
                     Failure* failure) {
    // Declared outside the loop because each page's plan keeps a pointer to it; it must outlive
    // every addImage call below.
    host::PageExtras extras;
    if (extrasOf(options, &extras, failure) != ILBM_OK) return failure->status;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = count == 1 ? "the image" : "image " + std::to_string(i + 1);
        PagePlan plan;
        if (planPage(options, images[i], &plan, failure) != ILBM_OK) {
            // planPage has already filled in the failure, so only the image's name is put in
            // front, and the status stays as it was.
            failure->message = name + ": " + failure->message;
            return failure->status;
        }
        // Every page gets what the options give, and nothing else.
        plan.import.extras = &extras;
        // One relay for each image, so `stopped` starts false every time. The plan holds its
        // address, so it has to live until addImage returns.
        ProgressRelay relay;
        if (plan.colourEngine() && options.progress != nullptr) {
            relay.callback = options.progress;
            relay.user = options.progress_user;
            relay.page = uint32_t(i + 1);
            plan.colour.progress.report = ProgressRelay::report;
            plan.colour.progress.context = &relay;
        }
        // Handed to the target by path, so it must stay in scope until addImage has read it.
        ImageSpool spool;
        // A 24-bit page has no transparent colour, and neither has a colour engine's page.
        const bool keepAlpha = !plan.colourEngine() && plan.import.bits != host::TRUE_COLOUR_BITS;
        if (spool.write(images[i], keepAlpha, name, failure) != ILBM_OK) return failure->status;
        std::string error;
        // Zero stays zero, so each image goes after the last page, in order. Otherwise the
        // position moves on with the image: three images at position 2 go to 2, 3 and 4.
        if (!target->addImage(spool.path(), position == 0 ? 0 : position + uint32_t(i), replace,
                              plan.import, &error)) {
            // The sentence is worded for the tool, so the spool's path becomes the image's name
            // and the command-line option becomes the name of the library's option.
            error = renamed(renamed(error, spool.path(), name), "--max-memory", "max_memory");
            if (relay.stopped)
                return fail(failure, ILBM_ERROR_STOPPED, error + " by the progress callback");
            return fail(failure, ILBM_ERROR_IO, error);
        }
    }
    return ILBM_OK;
}

ilbm_status writeNewFile(const std::string& path, const ilbm_image* images, size_t count,
                         const ilbm_write_options& options, Failure* failure) {
    if (images == nullptr || count == 0)
        return fail(failure, ILBM_ERROR_ARGUMENT, path + ": no pages to write");
    if (checkOptions(options, failure) != ILBM_OK) return failure->status;
    struct stat facts;
    // Gives an existing file its own status before the module is loaded or any pixels are spooled.
    // If stat fails for whatever reason, the file counts as absent here, and target.open, which is
    // also told about force, decides.
    if (options.force == 0 && ::stat(path.c_str(), &facts) == 0)
        return fail(failure, ILBM_ERROR_EXISTS, path + ": exists already; set force to replace it");
    host::FilterModule module;
    if (loadModule(&module, failure) != ILBM_OK) return failure->status;
    // Made before the target and checked after the block that holds it, so that the target's whole
    // life lies between the two.
    const KernelLedger books;
    std::string error;
    {
        host::IlbmTarget target(module, path);
        if (!target.open(false, options.force != 0, false, &error))
            return fail(failure, ILBM_ERROR_IO, error);
        // On failure the return destroys the target without finish(), the step that completes the
        // file.
        if (addPages(&target, images, count, 0, false, options, failure) != ILBM_OK)
            return failure->status;
        if (!target.finish(&error)) return fail(failure, ILBM_ERROR_IO, error);
    }
    return checkBooks(books, path, failure);
}

enum class Edit { Append, Insert, Replace };

ilbm_status editFile(const std::string& path, Edit edit, uint32_t page, const ilbm_image* image,
                     const ilbm_write_options& options, Failure* failure) {
    if (image == nullptr) return fail(failure, ILBM_ERROR_ARGUMENT, path + ": no image");
    if (checkOptions(options, failure) != ILBM_OK) return failure->status;
    host::FilterModule module;
    if (loadModule(&module, failure) != ILBM_OK) return failure->status;
    int32_t pages = 0;
    if (pageCountOf(module, path, &pages, failure) != ILBM_OK) return failure->status;
    // An insertion may also name the place just past the end: for a file of 3 pages Insert takes 1
    // to 4, while Replace takes 1 to 3. Append skips the range check, as its page number is not
    // used.
    const uint32_t last = uint32_t(pages) + (edit == Edit::Insert ? 1 : 0);
    if (edit != Edit::Append && (page < 1 || page > last))
        return fail(failure, ILBM_ERROR_PAGE,
                    path + ": " +
                        (edit == Edit::Insert && page > last
                             ? "a page can be inserted before pages 1 to " + std::to_string(last) +
                                   " of its " + std::to_string(pages)
                             : host::missingPageSentence(page, pages)));
    const KernelLedger books;
    std::string error;
    {
        host::IlbmTarget target(module, path);
        if (!target.open(true, false, options.in_place != 0, &error))
            return fail(failure, ILBM_ERROR_IO, error);
        // Position 0 means after the last page, which is why 0 must have been refused above for
        // Insert and Replace: it would otherwise turn into an append.
        if (addPages(&target, image, 1, edit == Edit::Append ? 0 : page, edit == Edit::Replace,
                     options, failure) != ILBM_OK)
            return failure->status;
        if (!target.finish(&error)) return fail(failure, ILBM_ERROR_IO, error);
    }
    return checkBooks(books, path, failure);
}

ilbm_status deletePage(const std::string& path, uint32_t page, const ilbm_write_options& options,
                       Failure* failure) {
    host::FilterModule module;
    if (loadModule(&module, failure) != ILBM_OK) return failure->status;
    int32_t pages = 0;
    if (pageCountOf(module, path, &pages, failure) != ILBM_OK) return failure->status;
    // This also keeps the later conversion to int32_t in range, since the page cannot exceed a
    // count that was itself an int32_t.
    if (page < 1 || page > uint32_t(pages))
        return fail(failure, ILBM_ERROR_PAGE, path + ": " + host::missingPageSentence(page, pages));
    const KernelLedger books;
    std::string error;
    {
        host::FileEdit edit(options.in_place != 0 ? host::FileEdit::Mode::InPlace
                                                  : host::FileEdit::Mode::Atomic);
        // The order is open, begin, change the working path, commit. Each return before commit
        // leaves the edit uncommitted, to be cleaned up by its destructor.
        if (!edit.open(path, &error) || !edit.begin(&error))
            return fail(failure, ILBM_ERROR_IO, error);
        FltDeleteRequest request{};
        request.fileName = edit.workingPath().c_str();
        request.pageNumber = int32_t(page);
        const Result result = module.deletePage(&request);
        // The page was in range when the pages were counted, but that was before the edit opened
        // the file, so the module's own answer is still given the page status.
        if (result == ERR_PAGE_OUT_OF_RANGE)
            return fail(failure, ILBM_ERROR_PAGE,
                        path + ": " + host::describeResult(result, host::Operation::Delete));
        if (result != SUCCESS)
            return fail(failure, ILBM_ERROR_FORMAT,
                        path + ": " + host::describeResult(result, host::Operation::Delete));
        if (!edit.commit(&error)) return fail(failure, ILBM_ERROR_IO, error);
    }
    return checkBooks(books, path, failure);
}

ilbm_status readWhole(const std::string& path, void** data, size_t* size, Failure* failure) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return fail(failure, ILBM_ERROR_IO, "cannot read the written file back");
    std::vector<uint8_t> bytes;
    uint8_t block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    // fread returns 0 both at the end and on an error, so the stream is asked which it was, and
    // before fclose, after which it may not be used.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) return fail(failure, ILBM_ERROR_IO, "cannot read the written file back");
    // malloc because the caller releases the buffer through ilbm_free. One byte is asked for when
    // there is no data, since malloc(0) may return null, which would look like memory running out.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (copy == nullptr) return fail(failure, ILBM_ERROR_MEMORY, "memory ran out");
    std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *size = bytes.size();
    return ILBM_OK;
}

}  // namespace

}  // namespace ilbmlib

extern "C" {

ILBM_API ilbm_status ilbm_write_file(const char* path, const ilbm_image* pages, size_t count,
                                     const ilbm_write_options* options, ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr) return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_write_file: no path");
        return ilbmlib::writeNewFile(path, pages, count, ilbmlib::optionsOf(options), &failure);
    });
    // The failure lives outside the guarded call, so whatever was recorded in it, on any way out,
    // can still be passed to the caller.
    ilbmlib::reportTo(error, failure);
    return status;
}

ILBM_API ilbm_status ilbm_write_memory(const ilbm_image* pages, size_t count,
                                       const ilbm_write_options* options, void** data, size_t* size,
                                       ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (data == nullptr || size == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_write_memory: nowhere to put it");
        *data = nullptr;
        *size = 0;
        // Destroyed when the lambda returns, after readWhole has copied the file into memory, so
        // the folder is gone on success and on failure alike.
        ilbmlib::ScratchFolder scratch;
        if (!scratch.make())
            return fail(&failure, ILBM_ERROR_IO,
                        "cannot make a scratch folder: " + std::string(std::strerror(errno)));
        // A copy, so that setting force leaves the caller's options as they were.
        ilbm_write_options chosen = ilbmlib::optionsOf(options);
        chosen.force = 1;
        if (ilbmlib::writeNewFile(scratch.file(), pages, count, chosen, &failure) != ILBM_OK) {
            // The caller gave no path, so the scratch file's name would mean nothing in the
            // message.
            failure.message = ilbmlib::renamed(failure.message, scratch.file(), "memory buffer");
            return failure.status;
        }
        return ilbmlib::readWhole(scratch.file(), data, size, &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

// For buffers from ilbm_write_memory; null is allowed. Metadata is made with new and must go to
// ilbm_free_metadata instead.
ILBM_API void ilbm_free(void* data) { std::free(data); }

ILBM_API ilbm_status ilbm_append_page(const char* path, const ilbm_image* image,
                                      const ilbm_write_options* options, ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_append_page: no path");
        // The page 0 is only a filler: editFile does not read it for Append.
        return ilbmlib::editFile(path, ilbmlib::Edit::Append, 0, image, ilbmlib::optionsOf(options),
                                 &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

ILBM_API ilbm_status ilbm_insert_page(const char* path, uint32_t page, const ilbm_image* image,
                                      const ilbm_write_options* options, ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_insert_page: no path");
        return ilbmlib::editFile(path, ilbmlib::Edit::Insert, page, image,
                                 ilbmlib::optionsOf(options), &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

ILBM_API ilbm_status ilbm_replace_page(const char* path, uint32_t page, const ilbm_image* image,
                                       const ilbm_write_options* options, ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_replace_page: no path");
        return ilbmlib::editFile(path, ilbmlib::Edit::Replace, page, image,
                                 ilbmlib::optionsOf(options), &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

ILBM_API ilbm_status ilbm_delete_page(const char* path, uint32_t page,
                                      const ilbm_write_options* options, ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_delete_page: no path");
        return ilbmlib::deletePage(path, page, ilbmlib::optionsOf(options), &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

}  // extern "C"
