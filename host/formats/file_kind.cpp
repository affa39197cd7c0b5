/*
 * Maps a path, a word or a file's first bytes to a FileKind, and a kind back to an extension.
 * kindFromName reduces a path to its lower-case extension and hands it to kindFromWord, so both
 * share one list of spellings, while kindFromContents ignores the name and reads the file. No
 * state is kept between calls.
 */
#include "host/formats/file_kind.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "pics.png/page" has no extension, while
    // "a.b/PAGE.GIF" gives "gif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

}  // namespace

// The match is exact, so the word must already be in lower case: "PNG" gives Unknown.
FileKind kindFromWord(const std::string& word) {
    if (word == "iff" || word == "ilbm" || word == "lbm") return FileKind::Ilbm;
    if (word == "png") return FileKind::Png;
    if (word == "gif") return FileKind::Gif;
    if (word == "pbm") return FileKind::Pbm;
    if (word == "pgm") return FileKind::Pgm;
    if (word == "ppm") return FileKind::Ppm;
    if (word == "pnm") return FileKind::Pnm;
    if (word == "pam") return FileKind::Pam;
    return FileKind::Unknown;
}

FileKind kindFromName(const std::string& path) { return kindFromWord(lowerExtension(path)); }

FileKind kindFromContents(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return FileKind::Unknown;
    unsigned char head[8] = {};
    // A file shorter than 8 bytes is no error: each test below checks got before it trusts head,
    // and an empty file falls through to Ilbm.
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == 8 && std::memcmp(head, pngSignature, 8) == 0) return FileKind::Png;
    if (got >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return FileKind::Gif;
    if (got >= 2 && head[0] == 'P' && (head[1] == '1' || head[1] == '4')) return FileKind::Pbm;
    if (got >= 2 && head[0] == 'P' && (head[1] == '2' || head[1] == '5')) return FileKind::Pgm;
    if (got >= 2 && head[0] == 'P' && (head[1] == '3' || head[1] == '6')) return FileKind::Ppm;
    if (got >= 2 && head[0] == 'P' && head[1] == '7') return FileKind::Pam;
    return FileKind::Ilbm;
}

const char* extensionFor(FileKind kind) {
    switch (kind) {
        case FileKind::Ilbm:
            return ".iff";
        case FileKind::Png:
            return ".png";
        case FileKind::Gif:
            return ".gif";
        case FileKind::Pbm:
            return ".pbm";
        case FileKind::Pgm:
            return ".pgm";
        case FileKind::Ppm:
            return ".ppm";
        case FileKind::Pnm:
            return ".pnm";
        case FileKind::Pam:
            return ".pam";
        case FileKind::Unknown:
            break;
    }
    // Reached for Unknown, which gives an empty string rather than null.
    return "";
}

}  // namespace host
