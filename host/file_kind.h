// The kinds of image file the tool reads and writes, told by name or by the first bytes.
#pragma once
#include <string>

namespace host {

enum class FileKind { Ilbm, Png, Ppm, Pam, Unknown };

// From the name's extension: .iff, .ilbm, .lbm (ILBM), .png, .ppm or .pnm, .pam.
FileKind kindFromName(const std::string& path);
// From a --to value: "iff"/"ilbm", "png", "ppm", "pam".
FileKind kindFromWord(const std::string& word);
// From the file's first bytes: PNG and netpbm signatures; anything else is taken as ILBM and
// left to the module to judge. Unknown when the file cannot be opened.
FileKind kindFromContents(const std::string& path);
// The extension written for a kind in batch conversions.
const char* extensionFor(FileKind kind);

}  // namespace host
