// ilbm info FILE... [--page N] [--json]
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/command_support.h"
#include "host/input_file.h"
#include "host/page_description.h"
#include "host/usage_text.h"

namespace host {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string pageJson(const FltFileInfo& info) {
    return "{\"page\":" + std::to_string(info.pageNumber) +
           ",\"width\":" + std::to_string(info.width) +
           ",\"height\":" + std::to_string(info.height) +
           ",\"bitsPerPixel\":" + std::to_string(info.bitsPerPixel) +
           ",\"colour\":" + jsonString(colourKindName(info)) +
           ",\"compression\":" + jsonString(compressionOf(info)) +
           ",\"imageSize\":" + std::to_string(imageBytesOf(info)) + "}";
}

std::string pageText(const FltFileInfo& info) {
    return std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
           std::to_string(info.bitsPerPixel) + (info.bitsPerPixel == 1 ? " bit" : " bits") +
           " per pixel, " + colourKindName(info) + ", " + compressionOf(info);
}

// Describes one file; false (after reporting) when it cannot be read.
bool describeFile(const FilterModule& module, const std::string& operand, uint32_t onlyPage,
                  bool json) {
    std::vector<FltFileInfo> pages;
    std::string error;
    FltFileInfo first{};
    InputFile input;
    bool ok = input.open(operand, &error);
    const std::string& path = input.name();
    if (ok && onlyPage != 0) {
        ok = describePage(module, input.path(), onlyPage, &first, &error);
        if (ok) pages.push_back(first);
    } else if (ok) {
        ok = describeEveryPage(module, input.path(), &pages, &error);
        if (ok) first = pages.front();
    }
    if (!ok) {
        error = input.named(error);
        if (json) {
            const std::string prefix = path + ": ";
            const std::string sentence =
                error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
            std::printf("{\"file\":%s,\"error\":%s}\n", jsonString(path).c_str(),
                        jsonString(sentence).c_str());
        }
        reportFailure(error);
        return false;
    }
    const bool multiPage = first.format == FORMAT_ILBM_CAT;
    if (json) {
        std::string line = "{\"file\":" + jsonString(path) +
                           ",\"format\":" + jsonString(multiPage ? "multi-page" : "single-page") +
                           ",\"pageCount\":" + std::to_string(first.pageCount) + ",\"pages\":[";
        for (size_t i = 0; i < pages.size(); ++i) line += (i ? "," : "") + pageJson(pages[i]);
        std::printf("%s]}\n", line.c_str());
        return true;
    }
    if (!multiPage) {
        std::printf("%s: single-page ILBM file, %s\n", path.c_str(), pageText(first).c_str());
        return true;
    }
    std::printf("%s: multi-page ILBM file, %d %s\n", path.c_str(), first.pageCount,
                first.pageCount == 1 ? "page" : "pages");
    for (const FltFileInfo& info : pages)
        std::printf("  page %u: %s\n", info.pageNumber, pageText(info).c_str());
    return true;
}

}  // namespace

int runInfo(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(arguments,
                          {{"--page", true},
                           {"--json", false},
                           {"--module", true},
                           {"--help", false},
                           {"-h", false}},
                          &line, &error))
        return usageError("info", error);
    if (line.has("--help") || line.has("-h")) {
        std::fputs(INFO_HELP, stdout);
        return EXIT_DONE;
    }
    if (line.operands.empty()) return usageError("info", "no file given");
    uint32_t page = 0;
    int status = EXIT_DONE;
    if (const std::string* text = line.value("--page"))
        if (!pageOperand("info", *text, &page, &status)) return status;
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;

    for (const std::string& path : line.operands) {
        const KernelBooks books;
        if (!describeFile(module, path, page, line.has("--json"))) status = EXIT_FAILED;
        const std::string leak = books.unbalanced();
        if (!leak.empty()) {
            reportFailure(path + ": " + leak);
            status = EXIT_FAILED;
        }
    }
    return status;
}

}  // namespace host
