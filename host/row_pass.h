// One reading of every row of an image file, before the conversion that streams it: to count
// its colours.
// Nothing is kept but what the visitor keeps.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/image_source.h"

namespace host {

template <typename Visit>
bool passOverRows(const std::string& path, FileKind kind, const SourceShape& shape, Visit visit,
                  std::string* error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        *error = "cannot open the file again";
        return false;
    }
    std::unique_ptr<ImageSource> source = makeImageSource(kind, stream);
    SourceShape again;
    again.memoryBudget = shape.memoryBudget;
    again.frame = shape.frame;
    std::vector<uint8_t> row(shape.rowBytes());
    bool ok = source->readHeader(&again) && again.width == shape.width &&
              again.height == shape.height && again.indexed == shape.indexed;
    for (int32_t y = 0; ok && y < shape.height; ++y) {
        ok = source->readRow(row.data());
        if (ok) visit(row.data());
    }
    if (!ok)
        *error = source->error().empty() ? "the file changed while it was read" : source->error();
    source.reset();
    std::fclose(stream);
    return ok;
}

}  // namespace host
