/*
 * Lifts a page out of a file as raw bytes and hands them whole to the module's save. readPageForm
 * finds the group, checks its span against the file's length and fills the buffer and type name;
 * saveFormAsPage passes such a buffer on and says whether the page was copied, needs the ordinary
 * conversion, or failed. The error text is written on failure alone.
 */
#include "host/page_copy.h"

#include <cstdio>
#include <memory>

#include "host/page_chunks.h"
#include "host/result_messages.h"
#include "iff/group_header.h"
#include "ilbm/ilbm_layout.h"

namespace host {

namespace {

using FileCloser = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool readAt(std::FILE* file, int64_t position, uint8_t* bytes, size_t count) {
    return std::fseek(file, long(position), SEEK_SET) == 0 &&
           std::fread(bytes, 1, count, file) == count;
}

// Takes the bytes from the top down: 0x494C424D becomes ILBM.
std::string typeName(uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) name += char((type >> shift) & 0xFFu);
    return name;
}

}  // namespace

bool readPageForm(const std::string& path, uint32_t page, std::vector<uint8_t>* form,
                  std::string* type, std::string* error) {
    const FileCloser file(std::fopen(path.c_str(), "rb"), std::fclose);
    int64_t start = 0, end = 0;
    uint32_t formType = 0;
    if (file == nullptr ||
        !findPageGroup(file.get(), page == 0 ? 1 : page, &start, &end, &formType)) {
        *error = path + ": cannot find page " + std::to_string(page) + " to copy it";
        return false;
    }
    end += (end - start) & 1;  // the pad byte after a single page of odd size
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        *error = path + ": cannot read page " + std::to_string(page) + " to copy it";
        return false;
    }
    // A pad byte the file's last group lacks is the module's to add.
    const long length = std::ftell(file.get());
    // A single FORM of size 101 ends at 109 and is rounded up to 110; in a file of 109 bytes the
    // end moves back to 109. A larger gap is refused below.
    if (length >= 0 && end > length && end - length == 1) end = length;
    // The length must also fit the signed 32-bit field in which saveFormAsPage passes it on.
    if (length < 0 || end > length || end - start > int64_t(INT32_MAX)) {
        *error = path + ": page " + std::to_string(page) + " reaches past the end of the file";
        return false;
    }
    form->assign(size_t(end - start), 0);
    if (!readAt(file.get(), start, form->data(), form->size())) {
        *error = path + ": cannot read page " + std::to_string(page) + " to copy it";
        return false;
    }
    *type = typeName(formType);
    return true;
}

CopyOutcome saveFormAsPage(const FilterModule& module, const std::vector<uint8_t>& form,
                           const std::string& target, const std::string& outputName,
                           const PagePlacement& placement, std::string* error) {
    // Without this entry point the module cannot be handed a whole page, so the caller has to
    // convert.
    if (module.saveExtended == nullptr) return CopyOutcome::NeedsConversion;
    FltSaveExtras extras{};
    extras.recordSize = sizeof extras;
    extras.fields = EXTRA_WHOLE_PAGE;
    // The record borrows the buffer, which must stay in place until the module returns.
    extras.page = form.data();
    extras.pageLength = int32_t(form.size());
    FltSaveRequest request{};
    request.fileName = target.c_str();
    request.format = placement.multiPage ? FORMAT_ILBM_CAT : FORMAT_ILBM;
    // For a single-page file the flags and the page number stay zero.
    if (placement.multiPage) {
        request.pageFlags = placement.flags;
        request.pageNumber = placement.page;
    }
    Result reason = SUCCESS;
    // The result decides the outcome; the separate reason serves to word the message.
    const Result result = module.run(FLT_OPERATION_SAVE_EXTENDED, &request, &reason, &extras);
    if (result == SUCCESS) return CopyOutcome::Copied;
    // Refused before the file was touched: the page goes the way of any other picture.
    if (result == ERR_BAD_FORMAT || result == ERR_UNSUPPORTED) return CopyOutcome::NeedsConversion;
    *error = outputName + ": " +
             describeResult(reason, placement.multiPage ? Operation::AddPage : Operation::Save);
    return CopyOutcome::Failed;
}

}  // namespace host
