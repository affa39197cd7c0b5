// The kinds of image file the tool reads and writes, told by name or by the first bytes.
#pragma once
#include <string>

namespace host {

enum class FileKind {
    Ilbm,
    Png,
    Gif,
    Pbm,  // netpbm bitmap: black and white
    Pgm,  // netpbm grey map
    Ppm,  // netpbm pixel map: RGB
    Pnm,  // PBM, PGM or PPM, whichever holds the pixels (as output only)
    Pam,
    Unknown,
};

// PNG, GIF or one of the netpbm kinds: the kinds the tool reads into and writes from ILBM pages.
inline bool isImageKind(FileKind kind) {
    return kind != FileKind::Ilbm && kind != FileKind::Unknown;
}

// From the name's extension: .iff, .ilbm, .lbm (ILBM), .png, .gif, .pbm, .pgm, .ppm, .pnm, .pam.
FileKind kindFromName(const std::string& path);
// From a --to value: "iff", "ilbm", "lbm", "png", "gif", "pbm", "pgm", "ppm", "pnm", "pam".
FileKind kindFromWord(const std::string& word);
// From the file's first bytes: PNG, GIF and netpbm signatures (plain and raw); anything else is
// taken as ILBM and left to the module to judge. Unknown when the file cannot be opened.
FileKind kindFromContents(const std::string& path);
// The extension written for a kind in batch conversions.
const char* extensionFor(FileKind kind);

}  // namespace host
