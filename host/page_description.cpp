#include "host/page_description.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

bool describePage(const FilterModule& module, const std::string& path, uint32_t page,
                  FltFileInfo* info, std::string* error) {
    if (!checkInputFile(path, error)) return false;
    errno = 0;
    const KernelFile file = kernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMIT_READ);
    if (file < 0) {
        *error = path + ": " + describeResult(ERR_OPEN_FOR_READ, Operation::Describe) +
                 (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        return false;
    }
    FltFileInfo described{};
    FltInfoRequest request{};
    request.fileHandle = file;
    request.fileInfo = &described;
    request.pageNumber = page;
    const Result result = module.info(&request);
    kernelClose(file);
    if (result != SUCCESS) {
        *error = path + ": " + describeResult(result, Operation::Describe);
        return false;
    }
    if (page > 1 && described.pageNumber != page) {
        *error = path + ": " + missingPageSentence(page, described.pageCount);
        return false;
    }
    *info = described;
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
    if (info.colorKind == COLOR_KIND_TRUECOLOR) return "true colour";
    if (info.bitsPerPixel == 24) return "hold-and-modify";
    if (info.colorKind == COLOR_KIND_DEFAULT_PALETTE) return "default palette";
    return "colour-mapped";
}

}  // namespace host
