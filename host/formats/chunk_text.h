// The text of a page's ANNO, NAME, AUTH and "(c) " chunks as picture files carry it: PNG's
// Latin-1 text chunks, or its UTF-8 ones, and the UTF-8 that gdk-pixbuf options and JSON take.
//
// The chunk's bytes are taken up to the first NUL (a terminator, or the padding after it);
// CR LF and lone CRs become LF and tabs spaces. What is left is Latin-1 when every byte is LF
// or a printable Latin-1 character (0x20 to 0x7E, 0xA0 to 0xFF), as PNG's tEXt allows; else
// UTF-8 when it is well-formed UTF-8 and, decoded, holds no control character but LF; else
// Latin-1 with every byte outside the printable set replaced by '?'. Latin-1 is tried first
// because Amiga programs wrote it; UTF-8 that is also printable Latin-1 stays Latin-1.
#pragma once
#include <cstdint>
#include <string>

namespace host {

struct ChunkText {
    enum class Encoding { Latin1, Utf8 };
    std::string text;  // in `encoding`, no NUL, no control character but LF
    Encoding encoding = Encoding::Latin1;
    bool replaced = false;  // bytes that were neither were replaced by '?'
};

// The chunk's text by the rules above.
ChunkText decodeChunkText(const std::string& bytes);

// The text in UTF-8 (Latin-1 converted).
std::string utf8Of(const ChunkText& text);

// Whether `bytes` is well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isWellFormedUtf8(const std::string& bytes);

// The key a PNG text chunk and a pixbuf option give a chunk: "Comment" for ANNO, "Title" for
// NAME, "Author" for AUTH, "Copyright" for "(c) "; null for any other identifier.
const char* textKeyFor(uint32_t chunkId);

}  // namespace host
