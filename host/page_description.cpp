#include "host/page_description.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/result_messages.h"
#include "kernel/kernel_api.h"

namespace host {

std::string missingPageSentence(uint32_t page, int32_t pageCount) {
    return "page " + std::to_string(page) + " does not exist: the file has " +
           std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

bool checkInputFile(const std::string& path, std::string* error) {
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) {
        *error = path + ": " + (errno == ENOENT ? "no such file" : std::strerror(errno));
        return false;
    }
    if (S_ISDIR(facts.st_mode)) {
        *error = path + ": is a folder, not a file";
        return false;
    }
    return true;
}

namespace {

// fltInfo on an open handle, with the exact reason of a failure; the handle stays open.
Result describeOnHandle(const FilterModule& module, KernelFile file, uint32_t page,
                        FltFileInfo* info, Result* reason) {
    FltInfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = info;
    request.pageNumber = page;
    return module.run(FLT_OPERATION_INFO, &request, reason);
}

std::string openFailure(const std::string& path) {
    return path + ": " + describeResult(ERR_OPEN_FOR_READ, Operation::Describe) +
           (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
}

uint32_t bigEndianAt(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

struct PagePlace {
    int32_t start, length;  // the page's group as the file holds it, pad byte included
};

// The places of the pages of a multi-page file, in one walk over its item headers, stepped as
// the module steps them: from the first item to the end of the outer group (or of the file,
// where that comes first), or to 8 bytes before it. False when an item cannot be stepped over
// (the module has walked the file before, so only a file that changed since gets here).
bool placePages(KernelFile file, std::vector<PagePlace>* places) {
    const int64_t length = kernelSeek(file, 0, KERNEL_SEEK_END);
    uint8_t header[12];
    if (length < 12 || kernelSeek(file, 0, KERNEL_SEEK_SET) != 0 ||
        kernelRead(file, header, 12) != 12)
        return false;
    const uint32_t outerSize = bigEndianAt(header + 4);
    const int64_t paddedOuter = int64_t(outerSize) + (outerSize & 1u);
    const int64_t outerEnd = std::min(paddedOuter + 8, length);
    int64_t position = 12;
    while (position < outerEnd) {
        if (kernelSeek(file, int32_t(position), KERNEL_SEEK_SET) != position ||
            kernelRead(file, header, 12) != 12)
            return false;
        const uint32_t size = bigEndianAt(header + 4);
        const int64_t next = position + 8 + int64_t(size) + (size & 1u);
        if (size < 4 || next > INT32_MAX) return false;
        if (std::memcmp(header, "FORM", 4) == 0 && std::memcmp(header + 8, "ILBM", 4) == 0)
            places->push_back({int32_t(position), int32_t(std::min(next, outerEnd) - position)});
        position = next;
        if (position == paddedOuter) break;  // exactly 8 bytes left end the walk unread
    }
    return true;
}

}  // namespace

bool describePage(const FilterModule& module, const std::string& path, uint32_t page,
                  FltFileInfo* info, std::string* error) {
    if (!checkInputFile(path, error)) return false;
    errno = 0;
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) {
        *error = openFailure(path);
        return false;
    }
    FltFileInfo described{};
    Result reason = SUCCESS;
    const Result result = describeOnHandle(module, file, page, &described, &reason);
    kernelClose(file);
    if (result != SUCCESS) {
        *error = path + ": " + describeResult(reason, Operation::Describe);
        return false;
    }
    if (page > 1 && described.pageNumber != page) {
        *error = path + ": " + missingPageSentence(page, described.pageCount);
        return false;
    }
    *info = described;
    return true;
}

bool describeEveryPage(const FilterModule& module, const std::string& path,
                       std::vector<FltFileInfo>* pages, std::string* error) {
    FltFileInfo first{};
    if (!describePage(module, path, 1, &first, error)) return false;
    pages->assign(1, first);
    if (first.pageCount < 2) return true;

    // Asked of the whole file, every description would walk every item again; each page is
    // described instead on a handle onto its own bytes, as a file of that one page.
    errno = 0;
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) {
        *error = openFailure(path);
        return false;
    }
    std::vector<PagePlace> places;
    const bool placed = placePages(file, &places);
    kernelClose(file);
    if (!placed || places.size() != size_t(first.pageCount)) {
        *error = path + ": the file changed while it was read";
        return false;
    }
    for (size_t i = 1; i < places.size(); ++i) {
        const uint32_t number = uint32_t(i + 1);
        FltFileInfo info{};
        const KernelFile part = kernelOpenPart(path.c_str(), places[i].start, places[i].length);
        Result reason = SUCCESS;
        const Result result =
            part >= 0 ? describeOnHandle(module, part, 1, &info, &reason) : ERR_READ;
        if (part >= 0) kernelClose(part);
        if (result == SUCCESS) {
            info.format = first.format;
            info.pageNumber = number;
            info.pageCount = first.pageCount;
        } else if (!describePage(module, path, number, &info, error)) {
            // A page that does not read as a file of its own (cut short, or its image data
            // running on past its group) is described, or refused, as the whole file has it.
            return false;
        }
        pages->push_back(info);
    }
    return true;
}

uint64_t imageBytesOf(const FltFileInfo& info) {
    if (info.width <= 0 || info.height <= 0 || info.bitsPerPixel <= 0) return 0;
    const uint64_t rowBytes =
        ((uint64_t(info.width) * uint64_t(info.bitsPerPixel) + 31) / 8) & ~uint64_t(3);
    return rowBytes * uint64_t(info.height);
}

std::string compressionOf(const FltFileInfo& info) {
    std::string name(info.compressionName,
                     strnlen(info.compressionName, sizeof info.compressionName));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

const char* colourKindName(const FltFileInfo& info) {
    // Hold-and-modify pages are delivered as true colour; their display mode says HAM.
    if (info.colorKind == COLOR_KIND_TRUECOLOR) return "true colour";
    if (info.colorKind == COLOR_KIND_DEFAULT_PALETTE) return "default palette";
    return "colour-mapped";
}

}  // namespace host
