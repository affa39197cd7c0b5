#include "host/ilbm_target.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/colour_page.h"
#include "host/safety/output_rules.h"
#include "host/page_chunks.h"
#include "host/page_description.h"
#include "iff/group_header.h"
#include "ilbm/ilbm_layout.h"

namespace host {

namespace {

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    const FileCloser stream(std::fopen(path.c_str(), "rb"), std::fclose);
    if (stream == nullptr) return false;
    uint8_t buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    return !std::ferror(stream.get());
}

}  // namespace

IlbmTarget::IlbmTarget(const FilterModule& module, std::string output)
    : module_(module),
      output_(std::move(output)),
      outputName_(isStandardStream(output_) ? STANDARD_OUTPUT_NAME : output_) {}

bool IlbmTarget::open(bool edit, bool force, bool inPlace, std::string* error) {
    if (isStandardStream(output_)) {
        if (!spool_.open(error)) return false;
        working_ = spool_.path();
        return true;
    }
    std::string target;
    bool exists = false;
    struct stat facts;
    if (!edit) {
        // One that is replaced stays locked against other editors until its replacement is in.
        if (!checkConversionOutput(output_, force, &target, &exists, error)) return false;
        if (exists && !replacedLock_.lock(target, &facts, error)) return false;
    } else if (!resolveTarget(output_, &target, &exists, &facts, error)) {
        return false;
    }
    if (!edit || !exists) {
        pending_ = std::make_unique<PendingOutput>(output_);
        working_ = pending_->temporaryPath();
        return true;
    }
    // Locked from here: the pages looked up are the pages the edit finds.
    edit_ = std::make_unique<FileEdit>(inPlace ? FileEdit::Mode::InPlace : FileEdit::Mode::Atomic);
    FltFileInfo info{};
    if (!edit_->open(output_, error) || !describePage(module_, edit_->path(), 1, &info, error) ||
        !edit_->begin(error))
        return false;
    working_ = edit_->workingPath();
    pages_ = uint32_t(info.pageCount);
    multiPage_ = info.format == FORMAT_ILBM_CAT;
    return true;
}

// The single page's group, as it stands, becomes the one page of a multi-page file.
bool IlbmTarget::wrapAsMultiPage(std::string* error) {
    std::vector<uint8_t> bytes;
    if (!readWhole(working_, &bytes) || bytes.size() < size_t(GROUP_HEADER_LENGTH)) {
        *error = outputName_ + ": cannot read the page back to add a page to it";
        return false;
    }
    // The page's group without anything that trails it, with its pad byte.
    const GroupHeader form = decodeGroupHeader(bytes.data());
    uint64_t pageLength = uint64_t(CHUNK_HEADER_LENGTH) + form.size + (form.size & 1u);
    if (pageLength > bytes.size()) pageLength = bytes.size();
    const uint64_t catSize = GROUP_TYPE_LENGTH + pageLength + (pageLength & 1u);
    if (form.identifier != ID_FORM || catSize > UINT32_MAX - CHUNK_HEADER_LENGTH) {
        *error = outputName_ + ": the page cannot be made the first of a multi-page file";
        return false;
    }
    // A FORM of another type would be no page of the multi-page file, which would lose it.
    if (form.type != ID_ILBM) {
        *error = outputName_ +
                 ": its page is not of type ILBM, and only ILBM pages make a "
                 "multi-page file: convert it to ILBM first (ilbm convert " +
                 outputName_ + " --bits 24 NEW.iff, say)";
        return false;
    }
    uint8_t header[GROUP_HEADER_LENGTH];
    encodeGroupHeader(GroupHeader{ID_CAT, uint32_t(catSize), ID_ILBM}, header);
    const uint8_t pad = 0;
    const FileCloser stream(std::fopen(working_.c_str(), "wb"), std::fclose);
    const bool written =
        stream != nullptr && std::fwrite(header, 1, sizeof header, stream.get()) == sizeof header &&
        std::fwrite(bytes.data(), 1, size_t(pageLength), stream.get()) == size_t(pageLength) &&
        ((pageLength & 1u) == 0 || std::fwrite(&pad, 1, 1, stream.get()) == 1) &&
        std::fflush(stream.get()) == 0;
    if (!written) {
        *error = outputName_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    multiPage_ = true;
    return true;
}

bool IlbmTarget::placementFor(uint32_t position, bool replace, PagePlacement* placement,
                              std::string* error) {
    if (pages_ == 0) {
        if (position > 1) {
            *error = outputName_ + ": does not exist yet, so the page it gets is page 1";
            return false;
        }
    } else if (position > pages_ + (replace ? 0 : 1)) {
        *error = outputName_ + ": " + missingPageSentence(position, int32_t(pages_));
        return false;
    } else if (replace && pages_ == 1 && !multiPage_) {
        // The only page of a single-page file: the new page is the whole file.
    } else {
        placement->multiPage = true;
        if (replace) {
            placement->flags = PAGE_REPLACE;
            placement->page = position;
        } else if (position != 0 && position <= pages_) {
            placement->flags = PAGE_INSERT;
            placement->page = position;
        }
    }
    return true;
}

// The page the new page became, and the count after it.
uint32_t IlbmTarget::notePlaced(const PagePlacement& placement, bool replace) {
    const uint32_t pageSaved = !placement.multiPage  ? 1
                               : placement.page != 0 ? placement.page
                                                     : pages_ + 1;
    if (pages_ == 0 || (placement.multiPage && !replace)) ++pages_;
    return pageSaved;
}

bool IlbmTarget::addImage(const std::string& image, uint32_t position, bool replace,
                          const ImportOptions& options, std::string* error) {
    // An input that cannot be read is named before the working file is touched.
    if (options.colourMode != nullptr) {
        PagePlacement placement;
        if (!placementFor(position, replace, &placement, error)) return false;
        // The search, which may be long and stopped, runs before the working file is touched.
        ColourPage page;
        if (!makeColourPage(module_, image, options, *options.colourMode, &page, error))
            return false;
        if (placement.multiPage && !multiPage_ && !wrapAsMultiPage(error)) return false;
        if (!saveColourPage(module_, page, working_, outputName_, placement, *options.colourMode,
                            error))
            return false;
        notePlaced(placement, replace);
        return true;
    }
    if (!checkImportable(image, options, error)) return false;
    PagePlacement placement;
    if (!placementFor(position, replace, &placement, error)) return false;
    if (placement.multiPage && !multiPage_ && !wrapAsMultiPage(error)) return false;
    int32_t transparent = -1;
    if (!saveImageAsPage(module_, image, working_, outputName_, placement, options, &transparent,
                         error))
        return false;
    const uint32_t pageSaved = notePlaced(placement, replace);
    // The transparent colour, which the exported interface does not carry, goes into the
    // page's bitmap header.
    if (transparent >= 0 && !markTransparentColour(working_, pageSaved, uint32_t(transparent))) {
        *error = outputName_ + ": cannot mark the page's transparent colour";
        return false;
    }
    return true;
}

CopyOutcome IlbmTarget::addPageForm(const std::vector<uint8_t>& form, const std::string& type,
                                    uint32_t position, bool replace, std::string* error) {
    PagePlacement placement;
    if (!placementFor(position, replace, &placement, error)) return CopyOutcome::Failed;
    // Only ILBM pages are pages of a multi-page file.
    if (placement.multiPage && type != "ILBM") return CopyOutcome::NeedsConversion;
    if (placement.multiPage && !multiPage_ && !wrapAsMultiPage(error)) return CopyOutcome::Failed;
    const CopyOutcome outcome =
        saveFormAsPage(module_, form, working_, outputName_, placement, error);
    if (outcome == CopyOutcome::Copied) notePlaced(placement, replace);
    return outcome;
}

bool IlbmTarget::finish(std::string* error) {
    if (edit_ != nullptr) return edit_->commit(error);
    if (pending_ == nullptr) return spool_.copyToStandardOutput(error);
    if (!pending_->commit(error)) {
        *error = output_ + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace host
