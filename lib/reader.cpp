// Opening a file or a memory buffer, and what the reader tells of its pages.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/page_chunks.h"
#include "host/page_description.h"
#include "kernel/kernel_ledger.h"
#include "lib/module_access.h"
#include "lib/reader_state.h"

using ilbmlib::fail;
using ilbmlib::Failure;
using ilbmlib::guarded;

// memoryFile stays -1 for a reader of a named file. This also runs when an opening fails halfway,
// so the anonymous file is closed then too.
ilbm_reader::~ilbm_reader() {
    if (memoryFile >= 0) ::close(memoryFile);
}

std::string ilbm_reader::named(std::string sentence) const {
    // More than a shortcut: with equal strings the loop below would replace the path by itself
    // forever.
    if (path == name) return sentence;
    // Each search starts again from the front, which ends because "memory buffer" does not contain
    // the path. "/proc/self/fd/5: bad" becomes "memory buffer: bad".
    for (size_t at; (at = sentence.find(path)) != std::string::npos;)
        sentence.replace(at, path.size(), name);
    return sentence;
}

namespace ilbmlib {

// Page numbers start at 1, so 0 is refused as well. Callers rely on this check before they index
// pages with page - 1.
ilbm_status checkPage(const ilbm_reader& reader, uint32_t page, Failure* failure) {
    if (page >= 1 && page <= reader.pages.size()) return ILBM_OK;
    return fail(failure, ILBM_ERROR_PAGE,
                reader.name + ": " + host::missingPageSentence(page, int32_t(reader.pages.size())));
}

namespace {

// Describes every page of the reader's file; the file's own sentence on failure.
ilbm_status describeFile(ilbm_reader* reader, Failure* failure) {
    std::string error;
    // Checked apart from the description so that a file that cannot be used as input gives
    // ILBM_ERROR_IO, and one whose contents cannot be described ILBM_ERROR_FORMAT.
    if (!host::checkInputFile(reader->path, &error))
        return fail(failure, ILBM_ERROR_IO, reader->named(error));
    const KernelLedger books;
    if (!host::describeEveryPage(reader->module, reader->path, &reader->pages, &error))
        return fail(failure, ILBM_ERROR_FORMAT, reader->named(error));
    if (!books.unbalanced().empty())
        return fail(failure, ILBM_ERROR_INTERNAL,
                    reader->name + ": internal error: the description left " + books.unbalanced() +
                        " behind");
    return ILBM_OK;
}

// Owns the reader until both steps succeed; on failure it is destroyed here and the caller's
// pointer keeps the null set by the opening function. The module is loaded first because the
// description works through it.
ilbm_status finishOpening(std::unique_ptr<ilbm_reader> reader, ilbm_reader** out,
                          Failure* failure) {
    if (loadModule(&reader->module, failure) != ILBM_OK) return failure->status;
    if (describeFile(reader.get(), failure) != ILBM_OK) return failure->status;
    *out = reader.release();
    return ILBM_OK;
}

// Cuts text that does not fit and always ends it with a zero byte: room for 8 keeps 7 characters.
// The room must be at least 1, or room - 1 wraps around.
void copyText(char* to, size_t room, const std::string& text) {
    const size_t length = std::min(room - 1, text.size());
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

}  // namespace

// The caller may pass null when only the status matters. Both opening functions call this on
// success too, so the struct never keeps what it held before.
void reportTo(ilbm_error* error, const Failure& failure) {
    if (error == nullptr) return;
    error->status = failure.status;
    copyText(error->message, sizeof error->message, failure.message);
}

}  // namespace ilbmlib

extern "C" {

ILBM_API ilbm_status ilbm_open_file(const char* path, ilbm_reader** reader, ilbm_error* error) {
    // The failure lives on the stack because a failed opening leaves no reader to ask for its last
    // error.
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        if (path == nullptr || reader == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_open_file: no path or no reader");
        *reader = nullptr;
        auto opened = std::make_unique<ilbm_reader>();
        // Equal path and name tell named() that there is nothing to replace.
        opened->path = opened->name = path;
        return ilbmlib::finishOpening(std::move(opened), reader, &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

ILBM_API ilbm_status ilbm_open_memory(const void* data, size_t size, ilbm_reader** reader,
                                      ilbm_error* error) {
    Failure failure;
    const ilbm_status status = guarded(&failure, [&] {
        // Null bytes are accepted with a size of 0, which makes an empty file and leaves the
        // verdict to the opening steps.
        if ((data == nullptr && size != 0) || reader == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_open_memory: no bytes or no reader");
        *reader = nullptr;
        auto opened = std::make_unique<ilbm_reader>();
        opened->name = "memory buffer";
        // The module and the tool's pieces read files by name: the bytes become an anonymous
        // file of the process's own, named through /proc.
        opened->memoryFile = ::memfd_create("ilbm-memory-buffer", MFD_CLOEXEC);
        if (opened->memoryFile < 0)
            return fail(
                &failure, ILBM_ERROR_IO,
                "memory buffer: cannot make a file of it: " + std::string(std::strerror(errno)));
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A write may take fewer bytes than offered, so each round goes on from what is done: if
        // 4096 of 10000 bytes were taken, the next write offers 5904.
        for (size_t done = 0; done < size;) {
            const ssize_t put = ::write(opened->memoryFile, bytes + done, size - done);
            // A signal interrupted the write before any byte was taken, so the same bytes are
            // offered again.
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                return fail(&failure, ILBM_ERROR_IO,
                            "memory buffer: cannot make a file of it: " +
                                std::string(std::strerror(errno)));
            done += size_t(put);
        }
        // This name works only while the descriptor is open, so the reader holds it until it is
        // closed: ilbm_describe_page opens the path again later. Opening it by name starts at the
        // first byte, so the descriptor needs no rewinding after the writes.
        opened->path = "/proc/self/fd/" + std::to_string(opened->memoryFile);
        return ilbmlib::finishOpening(std::move(opened), reader, &failure);
    });
    ilbmlib::reportTo(error, failure);
    return status;
}

// Null is allowed, as delete ignores it. Text obtained from ilbm_last_error dies with the reader.
ILBM_API void ilbm_close(ilbm_reader* reader) { delete reader; }

ILBM_API const char* ilbm_last_error(const ilbm_reader* reader) {
    // The pointer leads into the reader's own message, so a later call on the same reader may
    // change it or leave it dangling; copy the text to keep it.
    return reader != nullptr ? reader->last.message.c_str() : "no reader";
}

ILBM_API ilbm_status ilbm_page_count(ilbm_reader* reader, uint32_t* count) {
    if (reader == nullptr || count == nullptr) return ILBM_ERROR_ARGUMENT;
    *count = uint32_t(reader->pages.size());
    // Clears the sentence of an earlier failure, so ilbm_last_error does not report it after this
    // success.
    reader->last = Failure{};
    return ILBM_OK;
}

ILBM_API ilbm_status ilbm_is_multi_page(ilbm_reader* reader, int* multi_page) {
    if (reader == nullptr || multi_page == nullptr) return ILBM_ERROR_ARGUMENT;
    *multi_page = reader->pages.front().format == FORMAT_ILBM_CAT;
    reader->last = Failure{};
    return ILBM_OK;
}

// Combines the description read at the opening with the page's chunks, which are read from the
// file anew at each call.
ILBM_API ilbm_status ilbm_describe_page(ilbm_reader* reader, uint32_t page, ilbm_page_info* info) {
    if (reader == nullptr) return ILBM_ERROR_ARGUMENT;
    Failure& failure = reader->last;
    return guarded(&failure, [&] {
        if (info == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_describe_page: no info");
        if (ilbmlib::checkPage(*reader, page, &failure) != ILBM_OK) return failure.status;
        const FltFileInfo& described = reader->pages[page - 1];
        *info = ilbm_page_info{};
        info->page = page;
        info->width = described.width;
        info->height = described.height;
        info->bits_per_pixel = described.bitsPerPixel;
        info->colour = ilbm_colour_kind(described.colorKind);
        info->colour_name = host::colourKindName(described);
        ilbmlib::copyText(info->compression, sizeof info->compression,
                          host::compressionOf(described));
        info->image_size = host::imageBytesOf(described);
        info->delivered_as_rgb = host::deliveredAsRgb(described);
        // -1 stands for none, since 0 is a valid colour index; both stay so unless the chunks
        // below say otherwise.
        info->transparent_colour = -1;
        info->map_colours = -1;
        host::PageChunks chunks;
        // Unreadable chunks are no failure: has_chunks and the fields that depend on it stay zero,
        // and the call still returns ILBM_OK.
        if (host::readPageChunks(reader->path, page, &chunks)) {
            info->has_chunks = 1;
            info->planes = chunks.planes;
            ilbmlib::copyText(info->pixel_elements, sizeof info->pixel_elements,
                              chunks.pixelElements);
            info->masking = ilbm_masking(chunks.masking);
            info->masking_byte = chunks.maskingByte;
            // With any other masking the colour does not count as transparent, and the -1 stays.
            if (chunks.masking == host::Masking::TransparentColour)
                info->transparent_colour = int32_t(chunks.transparentColour);
            info->has_display_modes = chunks.hasDisplayModes;
            info->display_modes = chunks.displayModes;
            std::string modes;
            // Joins the names with single spaces and none in front; copyText then cuts the result
            // to the field's size.
            for (const std::string& mode : host::displayModeNames(chunks))
                modes += (modes.empty() ? "" : " ") + mode;
            ilbmlib::copyText(info->modes, sizeof info->modes, modes);
            info->x_aspect = chunks.xAspect;
            info->y_aspect = chunks.yAspect;
            info->map_colours = chunks.mapColours;
            // As the tool's export delivers them: a mask plane as alpha, a transparent colour
            // of a page of indices.
            info->has_alpha =
                chunks.masking == host::Masking::MaskPlane ||
                (chunks.masking == host::Masking::TransparentColour && !info->delivered_as_rgb);
        }
        return ILBM_OK;
    });
}

}  // extern "C"
