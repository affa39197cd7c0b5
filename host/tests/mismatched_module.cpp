// A stand-in filter module that describes one page with fltInfo and then delivers strips that
// do not fit that description, the way a file changed between the two calls would. The
// variant comes from the environment variable MISMATCHED_MODULE_CASE. Every strip is its own
// allocation of exactly one row, so a host that reads past it is caught by the address
// sanitizer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/flt_exports.h"
#include "abi/row_geometry.h"

namespace {

constexpr int32_t WIDTH = 16;
constexpr int32_t HEIGHT = 4;

std::string variant() {
    const char* name = std::getenv("MISMATCHED_MODULE_CASE");
    return name != nullptr ? name : "";
}

// The bit count fltInfo reports: 24, or what the variant names ("bits-12").
int32_t describedBits() {
    const std::string name = variant();
    return name.compare(0, 5, "bits-") == 0 ? std::atoi(name.c_str() + 5) : 24;
}

int32_t deliver(FltLoadRequest* request, int32_t height, int32_t colorKind, bool reverse,
                bool lastTooEarly) {
    request->bitmap->colorKind = colorKind;
    const int32_t length = packedRowLengthFor(WIDTH, 24);
    for (int32_t i = 0; i < height; ++i) {
        const int32_t row = reverse ? height - 1 - i : i;
        std::vector<uint8_t> strip(static_cast<size_t>(length));
        for (size_t b = 0; b < strip.size(); ++b) strip[b] = uint8_t(row * 37 + int32_t(b));
        int32_t flags = STRIP_ALWAYS;
        if (row == 0) flags |= STRIP_FIRST;
        if (row == height - 1 || (lastTooEarly && row == 1)) flags |= STRIP_LAST;
        const int32_t result =
            request->rowCallback(request->callbackContext, request->bitmap, strip.data(), flags,
                                 row, 1, request->callbackUserData);
        if (result != SUCCESS) return result;
    }
    return SUCCESS;
}

}  // namespace

extern "C" {

FLT_EXPORT int32_t FLT_CALL fltInfo(FltInfoRequest* request) {
    FltFileInfo* info = request->fileInfo;
    info->format = FORMAT_ILBM;
    info->width = WIDTH;
    info->height = HEIGHT;
    info->bitsPerPixel = describedBits();
    info->imageSize = imageSizeFor(packedRowLengthFor(WIDTH, info->bitsPerPixel), HEIGHT);
    std::strcpy(info->compressionName, "No Compression");
    info->colorOrder = 0;
    info->colorKind = COLOR_KIND_TRUECOLOR;
    info->pageNumber = 1;
    info->pageCount = 1;
    return SUCCESS;
}

FLT_EXPORT int32_t FLT_CALL fltLoad(FltLoadRequest* request) {
    const std::string name = variant();
    if (describedBits() != 24) std::abort();  // the host must not load what it cannot write
    const int32_t truecolour = COLOR_KIND_TRUECOLOR;
    if (name == "taller") return deliver(request, HEIGHT + 2, truecolour, false, false);
    if (name == "shorter") return deliver(request, HEIGHT, truecolour, false, true);
    if (name == "reversed") return deliver(request, HEIGHT, truecolour, true, false);
    if (name == "colour-mapped") return deliver(request, HEIGHT, COLOR_KIND_MAPPED, false, false);
    if (name == "changed-file") {
        // Another program writes to the file between the description and the reading.
        if (std::FILE* file = std::fopen(request->fileName, "ab")) {
            std::fputc(0, file);
            std::fclose(file);
        }
    }
    return deliver(request, HEIGHT, truecolour, false, false);
}

FLT_EXPORT int32_t FLT_CALL fltSave(FltSaveRequest*) { return ERR_UNSUPPORTED; }

FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest*) { return ERR_UNSUPPORTED; }
}
