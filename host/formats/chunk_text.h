// The text of a page's ANNO, NAME, AUTH and "(c) " chunks as picture files carry it: PNG's
// Latin-1 text chunks, or its UTF-8 ones, and the UTF-8 that gdk-pixbuf options and JSON take.
//
// The chunk's bytes are taken up to the first NUL (a terminator, or the padding after it);
// CR LF and lone CRs become LF and tabs spaces. What is left is Latin-1 when every byte is LF
// or a printable Latin-1 character (0x20 to 0x7E, 0xA0 to 0xFF), as PNG's tEXt allows; else
// UTF-8 when it is well-formed UTF-8 and, decoded, holds no control character but LF; else
// Latin-1 with every byte outside the printable set replaced by '?'. Latin-1 is tried first
// because Amiga programs wrote it; UTF-8 that is also printable Latin-1 stays Latin-1, unless
// it starts with the UTF-8 byte-order mark (EF BB BF), which is then dropped.
//
// The way back, from a picture file's text to an ILBM chunk, keeps to the same rules, so that
// the chunk reads back as the text it was made of: Latin-1 text is written as it is; UTF-8
// text in Latin-1 where every character is LF or printable Latin-1, else as UTF-8 (with the
// byte-order mark in the rare case that its bytes would all pass for printable Latin-1).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Most bytes kept of one text, and of all the text of a page; text beyond is cut.
constexpr uint32_t TEXT_CHUNK_LIMIT = uint32_t(1) << 20;
constexpr uint32_t PAGE_TEXT_LIMIT = uint32_t(4) << 20;
// Most texts a page is given from a picture file's; more are dropped, with a word.
constexpr size_t TEXT_COUNT_LIMIT = 4096;

struct ChunkText {
    enum class Encoding { Latin1, Utf8 };
    std::string text;  // in `encoding`, no NUL, no control character but LF
    Encoding encoding = Encoding::Latin1;
    bool replaced = false;  // bytes that were neither were replaced by '?'
};

// The chunk's text by the rules above.
ChunkText decodeChunkText(const std::string& bytes);

// UTF-8 text (a PNG iTXt chunk's) by the same rules: taken up to the first NUL, CR LF and CR
// as LF, tabs as spaces, every other control character and every byte that is not part of
// well-formed UTF-8 as '?' (`replaced`); Latin-1 when every character is LF or printable
// Latin-1, else UTF-8. Latin-1 text (tEXt, zTXt, netpbm and GIF comments) is read with
// decodeChunkText, which also takes clean UTF-8 there, as many programs write it.
ChunkText decodeUtf8Text(const std::string& bytes);

// The bytes of an ILBM text chunk that decodeChunkText reads as `text`.
std::string chunkBytesOf(const ChunkText& text);

// The text in UTF-8 (Latin-1 converted).
std::string utf8Of(const ChunkText& text);

// Whether `bytes` is well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool isWellFormedUtf8(const std::string& bytes);

// The key a PNG text chunk and a pixbuf option give a chunk: "Comment" for ANNO, "Title" for
// NAME, "Author" for AUTH, "Copyright" for "(c) "; null for any other identifier.
const char* textKeyFor(uint32_t chunkId);

// The other way: the chunk for the key of a PNG text chunk (ASCII letters of either case); 0
// for any other key.
uint32_t chunkIdForKey(const std::string& key);

}  // namespace host
