// ILBM to PNG, GIF, PPM or PAM: fltLoad's rows go straight into the image writer, with what the
// page's chunks carry beside its pixels (aspect, text, colour cycling) for the writers that
// keep it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/formats/file_kind.h"
#include "host/filter_module.h"
#include "host/formats/image_sink.h"

namespace host {

struct ExportOptions {
    bool squarePixels = false;  // --square: resample so that the pixels are square
};

// Writes page `page` (0 for the first) of the ILBM file `input` to `output` as `kind`. The
// output appears only when complete. Errors are full sentences naming the file.
bool exportPage(const FilterModule& module, const std::string& input, uint32_t page,
                const std::string& output, FileKind kind, std::string* error,
                const ExportOptions& options = {});

// The same onto an open stream, which stays the caller's; `outputName` is what messages call it.
bool exportPageToStream(const FilterModule& module, const std::string& input, uint32_t page,
                        std::FILE* stream, FileKind kind, const std::string& outputName,
                        std::string* error, const ExportOptions& options = {});

// The same into `sink`, for a program of its own that takes the rows (the application library).
bool exportPageToSink(const FilterModule& module, const std::string& input, uint32_t page,
                      ImageSink* sink, const std::string& outputName, std::string* error);

}  // namespace host
