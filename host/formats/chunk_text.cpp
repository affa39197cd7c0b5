/*
 * Converts text between the bytes of ILBM text chunks and the Latin-1 or UTF-8 that other picture
 * formats carry, and maps chunk identifiers to text keys and back. Both decoders cut at the first
 * NUL and normalise line ends and tabs before they judge the encoding, and they record the outcome
 * in a ChunkText. chunkBytesOf and utf8Of rely on that recorded encoding to write the text out
 * again. All UTF-8 checking rests on nextCodePoint, which leaves its position unmoved on failure.
 */
#include "host/formats/chunk_text.h"

namespace host {

namespace {

bool printableLatin1(uint8_t c) { return c == '\n' || (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

bool printableLatin1Point(int32_t point) {
    return point == '\n' || (point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF);
}

// The array also holds a terminating NUL, so its sizeof is 4; the length to compare and erase is
// 3.
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr size_t BYTE_ORDER_MARK_LENGTH = 3;

// Writes the shortest form, without checking the point: 0xE9 becomes C3 A9.
void appendUtf8(std::string* out, int32_t point) {
    if (point < 0x80) {
        *out += char(point);
    } else if (point < 0x800) {
        *out += char(0xC0 | (point >> 6));
        *out += char(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out += char(0xE0 | (point >> 12));
        *out += char(0x80 | ((point >> 6) & 0x3F));
        *out += char(0x80 | (point & 0x3F));
    } else {
        *out += char(0xF0 | (point >> 18));
        *out += char(0x80 | ((point >> 12) & 0x3F));
        *out += char(0x80 | ((point >> 6) & 0x3F));
        *out += char(0x80 | (point & 0x3F));
    }
}

// The next code point of well-formed UTF-8 at `at`, moving `at` past it; -1 when the bytes
// there are not well-formed.
int32_t nextCodePoint(const std::string& bytes, size_t* at) {
    const auto lead = uint8_t(bytes[*at]);
    size_t length;
    int32_t point;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, below 0x80, and is refused.
    int32_t least;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead >> 5) == 6) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if ((lead >> 4) == 14) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if ((lead >> 3) == 30) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    // Keeps the loop below from reading past the end when a sequence is cut short.
    if (bytes.size() - *at < length) return -1;
    for (size_t k = 1; k < length; ++k) {
        const auto next = uint8_t(bytes[*at + k]);
        if ((next >> 6) != 2) return -1;
        point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
    *at += length;
    return point;
}

// Well-formed UTF-8 holding no control character (C0, DEL, C1) but LF.
bool isCleanUtf8(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const int32_t point = nextCodePoint(bytes, &at);
        if (point < 0) return false;
        if ((point < 0x20 && point != '\n') || (point >= 0x7F && point < 0xA0)) return false;
    }
    return true;
}

}  // namespace

bool isWellFormedUtf8(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();)
        if (nextCodePoint(bytes, &at) < 0) return false;
    return true;
}

ChunkText decodeChunkText(const std::string& bytes) {
    ChunkText result;
    std::string& text = result.text;
    const size_t end = bytes.find('\0');
    const size_t length = end == std::string::npos ? bytes.size() : end;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            text += '\n';
            if (i + 1 < length && bytes[i + 1] == '\n') ++i;
        } else {
            text += c == '\t' ? ' ' : c;
        }
    }
    // The mark counts only when clean UTF-8 follows it. Otherwise its three bytes, which are
    // printable Latin-1 themselves, stay in the text and are judged with the rest.
    if (text.compare(0, BYTE_ORDER_MARK_LENGTH, BYTE_ORDER_MARK) == 0 &&
        isCleanUtf8(text.substr(BYTE_ORDER_MARK_LENGTH))) {
        text.erase(0, BYTE_ORDER_MARK_LENGTH);
        result.encoding = ChunkText::Encoding::Utf8;
        return result;
    }
    bool latin1 = true;
    for (char c : text) latin1 = latin1 && printableLatin1(uint8_t(c));
    if (latin1) return result;
    if (isCleanUtf8(text)) {
        result.encoding = ChunkText::Encoding::Utf8;
        return result;
    }
    // The encoding stays at its default, Latin1, because each byte left is now printable Latin-1.
    for (char& c : text)
        if (!printableLatin1(uint8_t(c))) c = '?';
    result.replaced = true;
    return result;
}

ChunkText decodeUtf8Text(const std::string& bytes) {
    ChunkText result;
    const std::string given = bytes.substr(0, bytes.find('\0'));
    std::string utf8;
    utf8.reserve(given.size());
    bool latin1 = true;
    for (size_t at = 0; at < given.size();) {
        int32_t point = nextCodePoint(given, &at);
        if (point < 0) {
            point = '?';
            // nextCodePoint did not move, so one byte is skipped here; without this the loop would
            // not end. Each bad byte gives its own '?'.
            ++at;
            result.replaced = true;
        } else if (point == '\r') {
            point = '\n';
            if (at < given.size() && given[at] == '\n') ++at;
        } else if (point == '\t') {
            point = ' ';
        } else if ((point < 0x20 && point != '\n') || (point >= 0x7F && point < 0xA0)) {
            point = '?';
            result.replaced = true;
        }
        // Tested after the substitutions, so a '?' put in for a bad byte does not force the text
        // to UTF-8.
        latin1 = latin1 && printableLatin1Point(point);
        appendUtf8(&utf8, point);
    }
    if (!latin1) {
        result.text = std::move(utf8);
        result.encoding = ChunkText::Encoding::Utf8;
        return result;
    }
    result.text.reserve(utf8.size());
    // Each point is at most 0xFF here, so the cast to char loses nothing.
    for (size_t at = 0; at < utf8.size();) result.text += char(nextCodePoint(utf8, &at));
    return result;
}

std::string chunkBytesOf(const ChunkText& text) {
    if (text.encoding == ChunkText::Encoding::Latin1) return text.text;
    // One byte outside printable Latin-1 is enough for decodeChunkText to find the UTF-8 unaided:
    // the euro sign, E2 82 AC, has 82. The letter in C3 A9 has no such byte and would read back as
    // two Latin-1 characters, so it needs the mark.
    for (char c : text.text)
        if (!printableLatin1(uint8_t(c))) return text.text;
    return BYTE_ORDER_MARK + text.text;
}

std::string utf8Of(const ChunkText& text) {
    if (text.encoding == ChunkText::Encoding::Utf8) return text.text;
    std::string utf8;
    utf8.reserve(text.text.size());
    for (char c : text.text) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // Two bytes suffice for any Latin-1 character: E9 gives C3 and A9.
            utf8 += char(0xC0 | (byte >> 6));
            utf8 += char(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

const char* textKeyFor(uint32_t chunkId) {
    switch (chunkId) {
        case 0x414E4E4Fu:  // ANNO
            return "Comment";
        case 0x4E414D45u:  // NAME
            return "Title";
        case 0x41555448u:  // AUTH
            return "Author";
        case 0x28632920u:  // "(c) "
            return "Copyright";
        default:
            return nullptr;
    }
}

uint32_t chunkIdForKey(const std::string& key) {
    // Each identifier listed must have a case in textKeyFor; a null from there cannot be made into
    // a std::string.
    static const uint32_t ids[] = {0x414E4E4Fu, 0x4E414D45u, 0x41555448u, 0x28632920u};
    for (uint32_t id : ids) {
        const std::string name = textKeyFor(id);
        if (name.size() != key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) {
            const char c = key[i];
            // Folds ASCII letters only and independently of the locale, so "COMMENT" matches
            // "Comment".
            same = (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) ==
                   (name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i]);
        }
        if (same) return id;
    }
    return 0;
}

}  // namespace host
