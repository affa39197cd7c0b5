/*
 * Walks a PNG's chunks from its signature and turns the text chunks into page notes. The walk
 * reads each header, opens the data of a text chunk as a stream that computes its check, and looks
 * up the keyword; a key the page keeps goes on to be unpacked, checked, decoded and appended. One
 * walk record carries the running totals from chunk to chunk, and what it counted becomes notices
 * once the walk is over. The next chunk's place is worked out before any data are read, so a text
 * may be abandoned at any point.
 */
#include "host/formats/png_text_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace host {

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The format's own ceiling, 2^31 - 1; a length within it still fits a 32-bit long when walkChunks
// converts it.
constexpr uint32_t PNG_CHUNK_LENGTH_LIMIT = 0x7FFFFFFFu;
constexpr size_t KEYWORD_LIMIT = 79;
// An iTXt's language tag and translated keyword, which the page does not keep.
constexpr size_t LANGUAGE_LIMIT = 256;
constexpr size_t TRANSLATED_KEYWORD_LIMIT = size_t(1) << 16;
constexpr size_t BLOCK = size_t(1) << 16;
// Keys of texts not kept that the notice names; the others are counted.
constexpr size_t NAMED_KEY_LIMIT = 8;

// Packs the letters in file order, so the result equals be32 of the type bytes in a header: "tEXt"
// is 0x74455874.
constexpr uint32_t typeOf(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}
constexpr uint32_t TYPE_TEXT = typeOf("tEXt");
constexpr uint32_t TYPE_ZTXT = typeOf("zTXt");
constexpr uint32_t TYPE_ITXT = typeOf("iTXt");
constexpr uint32_t TYPE_IEND = typeOf("IEND");

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One chunk's data, read in order through a block of at most 64 KiB, its check computed on the
// way.
class ChunkData {
public:
    // A chunk's check covers its type and data but not its length, so the sum starts from the four
    // type bytes.
    ChunkData(std::FILE* stream, const uint8_t* type, uint32_t length)
        : stream_(stream), left_(length), crc_(crc32(crc32(0, nullptr, 0), type, 4)) {}

    bool byte(uint8_t* out) {
        if (at_ == block_.size() && !fill()) return false;
        *out = block_[at_++];
        return true;
    }
    // The bytes up to the next NUL (which is passed), at most `most` of them.
    bool field(size_t most, std::string* out) {
        out->clear();
        for (uint8_t c; byte(&c);) {
            if (c == 0) return true;
            // Tested before the byte is added, so exactly `most` bytes and then a NUL still pass:
            // a keyword of 79 bytes is accepted, one of 80 is not.
            if (out->size() == most) return false;
            *out += char(c);
        }
        // The data ended, or could not be read, before a NUL came.
        return false;
    }
    // Up to `most` bytes of the data left.
    void take(size_t most, std::string* out) {
        while (out->size() < most && (at_ < block_.size() || fill())) {
            const size_t count = std::min(block_.size() - at_, most - out->size());
            out->append(reinterpret_cast<const char*>(block_.data() + at_), count);
            at_ += count;
        }
    }
    // The next block of data, as far as the chunk goes; false at its end.
    bool next(const uint8_t** bytes, size_t* count) {
        if (at_ == block_.size() && !fill()) return false;
        *bytes = block_.data() + at_;
        *count = block_.size() - at_;
        // The block is handed over whole and counts as used; the pointer holds only until the next
        // fill, which reuses the buffer.
        at_ = block_.size();
        return true;
    }
    // Reads the rest of the data and the check; true when the check agrees.
    bool finish() {
        while (fill()) at_ = block_.size();
        // The check covers the whole chunk, so even data nobody wants are read through it; with
        // none left, the stream stands at the four stored bytes.
        uint8_t stored[4];
        return !failed_ && std::fread(stored, 1, 4, stream_) == 4 && be32(stored) == uint32_t(crc_);
    }

private:
    // Replaces the block, so whatever is unread in it is lost: readers call this only once it is
    // used up. A chunk of 150000 bytes comes as 65536, 65536 and 18928.
    bool fill() {
        if (left_ == 0 || failed_) return false;
        block_.resize(std::min<size_t>(left_, BLOCK));
        at_ = 0;
        if (std::fread(block_.data(), 1, block_.size(), stream_) != block_.size()) {
            failed_ = true;
            // An empty block with at_ at 0 looks used up to every reader, and failed_ keeps fill
            // from trying again and makes finish report failure.
            block_.clear();
            return false;
        }
        left_ -= uint32_t(block_.size());
        crc_ = crc32(crc_, block_.data(), uInt(block_.size()));
        return true;
    }

    std::FILE* stream_;
    uint32_t left_;
    uLong crc_;
    std::vector<uint8_t> block_;
    size_t at_ = 0;
    bool failed_ = false;
};

// Inflates the rest of the chunk's data into *out, no further than `most` bytes. False when
// the compressed data are damaged or end early.
bool inflateText(ChunkData* data, size_t most, std::string* out) {
    // Zeroed members select zlib's default allocators, and no input yet makes the loop fetch the
    // first block.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<uint8_t> produced(BLOCK);
    int code = Z_OK;
    while (code == Z_OK && out->size() < most) {
        if (stream.avail_in == 0) {
            const uint8_t* bytes = nullptr;
            size_t count = 0;
            if (!data->next(&bytes, &count)) break;
            stream.next_in = const_cast<Bytef*>(bytes);
            stream.avail_in = uInt(count);
        }
        stream.next_out = produced.data();
        // Never offers more space than is still wanted, so a small chunk that would inflate to
        // gigabytes stops at `most`.
        stream.avail_out = uInt(std::min(produced.size(), most - out->size()));
        code = inflate(&stream, Z_NO_FLUSH);
        out->append(reinterpret_cast<const char*>(produced.data()),
                    size_t(stream.next_out - produced.data()));
        if (code == Z_BUF_ERROR && stream.avail_in != 0) code = Z_OK;
    }
    inflateEnd(&stream);
    // Stopping at `most` is success although the compressed stream has not ended: the caller cuts
    // such a text anyway.
    return code == Z_STREAM_END || out->size() >= most;
}

// A key as the notices name it: printable ASCII, anything else '?'.
std::string keyName(const std::string& key) {
    std::string name = key;
    // Bytes from 0x80 up are negative where char is signed and fail the first test; where it is
    // unsigned they fail the second.
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    return name;
}

// What the walk over the chunks found, and what it has to say.
struct TextWalk {
    SourceShape* shape = nullptr;
    // Counted after decoding, as the page will hold it, not as the file stores it.
    uint64_t kept = 0;  // bytes of text kept
    std::vector<std::string> otherKeys;
    size_t otherKeyCount = 0;
    size_t dropped = 0;  // texts beyond the limits
};

// Names are compared as they will be printed, so a key already named is not listed twice.
void noteOtherKey(TextWalk* walk, const std::string& key) {
    const std::string name = keyName(key);
    if (std::find(walk->otherKeys.begin(), walk->otherKeys.end(), name) != walk->otherKeys.end())
        return;
    ++walk->otherKeyCount;
    if (walk->otherKeys.size() < NAMED_KEY_LIMIT) walk->otherKeys.push_back(name);
}

// Reads one text chunk whose keyword has been read; false when it is damaged.
bool readText(ChunkData* data, uint32_t type, uint32_t id, const std::string& key, TextWalk* walk) {
    std::vector<std::string>& notices = walk->shape->notices;
    bool compressed = type == TYPE_ZTXT;
    if (type != TYPE_TEXT) {
        // zTXt has only a method byte here; iTXt has a compression flag, the method, then two
        // NUL-ended fields. Method 0, deflate, is the only one accepted, even where the flag says
        // uncompressed.
        uint8_t flag = 0, method = 0;
        if (type == TYPE_ITXT && !data->byte(&flag)) return false;
        if (!data->byte(&method) || method != 0) return false;
        if (type == TYPE_ITXT) {
            std::string ignored;
            if (!data->field(LANGUAGE_LIMIT, &ignored) ||
                !data->field(TRANSLATED_KEYWORD_LIMIT, &ignored))
                return false;
            compressed = flag != 0;
        }
    }
    // walkChunks calls this only while kept is below PAGE_TEXT_LIMIT, so the subtraction cannot
    // wrap.
    const size_t room = size_t(std::min<uint64_t>(TEXT_CHUNK_LIMIT, PAGE_TEXT_LIMIT - walk->kept));
    std::string bytes;
    // One byte past the room tells whether there is more.
    if (compressed) {
        if (!inflateText(data, room + 1, &bytes)) return false;
    } else {
        data->take(room + 1, &bytes);
    }
    const bool cut = bytes.size() > room;
    if (cut) bytes.resize(room);
    // The check can be judged only after all the data, so nothing is kept, and no cut announced,
    // before this point.
    if (!data->finish()) {
        notices.push_back("the " + keyName(key) + " text chunk fails its check and is dropped");
        return true;
    }
    const std::string name = "the " + keyName(key) + " text";
    if (bytes.find('\0') != std::string::npos)
        notices.push_back(name + " holds a NUL: what follows it is dropped");
    if (cut) notices.push_back(name + " is cut to the " + std::to_string(room) + " bytes kept");
    ChunkText text = type == TYPE_ITXT ? decodeUtf8Text(bytes) : decodeChunkText(bytes);
    if (text.replaced)
        notices.push_back(name +
                          (type == TYPE_ITXT ? " is not well-formed UTF-8 throughout"
                                             : " is neither Latin-1 nor UTF-8 throughout") +
                          ": the bytes that are neither are written as '?'");
    // An empty text takes no entry and no room, though notices already made about it stay.
    if (text.text.empty()) return true;
    // The size must be added before the text is moved away on the next step.
    walk->kept += text.text.size();
    walk->shape->notes.texts.push_back({textKeyFor(id), std::move(text)});
    return true;
}

// Ends quietly on a wrong signature, a short header or an impossible length; texts found until
// then stay.
void walkChunks(std::FILE* stream, TextWalk* walk) {
    uint8_t signature[sizeof PNG_SIGNATURE];
    if (std::fread(signature, 1, sizeof signature, stream) != sizeof signature ||
        !std::equal(signature, signature + sizeof signature, PNG_SIGNATURE))
        return;
    for (uint8_t header[8]; std::fread(header, 1, sizeof header, stream) == sizeof header;) {
        const uint32_t length = be32(header), type = be32(header + 4);
        if (length > PNG_CHUNK_LENGTH_LIMIT || type == TYPE_IEND) return;
        // Data plus the four check bytes. A first chunk of 13 bytes has its data at offset 16, so
        // the next header is at 16 + 13 + 4 = 33.
        const long end = std::ftell(stream) + long(length) + 4;
        if (type == TYPE_TEXT || type == TYPE_ZTXT || type == TYPE_ITXT) {
            ChunkData data(stream, header + 4, length);
            std::string key;
            if (data.field(KEYWORD_LIMIT, &key) && !key.empty()) {
                const uint32_t id = chunkIdForKey(key);
                if (id == 0) {
                    noteOtherKey(walk, key);
                } else if (walk->shape->notes.texts.size() >= TEXT_COUNT_LIMIT ||
                           walk->kept >= PAGE_TEXT_LIMIT) {
                    // Counted unread, so a damaged chunk beyond the limits counts as dropped too.
                    ++walk->dropped;
                } else if (!readText(&data, type, id, key, walk)) {
                    walk->shape->notices.push_back("the " + keyName(key) +
                                                   " text chunk is damaged and is dropped");
                }
            }
        }
        // Goes to the next header however much of this chunk was read. Seeking past the end of the
        // file can succeed; the next header read then ends the walk.
        if (std::fseek(stream, end, SEEK_SET) != 0) return;
    }
}

}  // namespace

void readPngTexts(std::FILE* stream, SourceShape* shape) {
    const long start = std::ftell(stream);
    if (start < 0) return;
    TextWalk walk;
    walk.shape = shape;
    walkChunks(stream, &walk);
    // The walk may have run into the end or a read error, and seeking alone would not clear the
    // error flag for the stream's next reader.
    std::clearerr(stream);
    std::fseek(stream, start, SEEK_SET);
    if (walk.dropped != 0)
        shape->notices.push_back(std::to_string(walk.dropped) + " text chunk" +
                                 (walk.dropped == 1 ? " is" : "s are") + " dropped beyond the " +
                                 std::to_string(TEXT_COUNT_LIMIT) + " texts and " +
                                 std::to_string(PAGE_TEXT_LIMIT) + " bytes of text a page keeps");
    if (walk.otherKeyCount != 0) {
        std::string keys;
        for (const std::string& key : walk.otherKeys) keys += (keys.empty() ? "" : ", ") + key;
        // With ten different keys, eight are named and "and 2 more" follows.
        if (walk.otherKeyCount > walk.otherKeys.size())
            keys += " and " + std::to_string(walk.otherKeyCount - walk.otherKeys.size()) + " more";
        shape->notices.push_back(
            "the text of the key" + std::string(walk.otherKeyCount == 1 ? " " : "s ") + keys +
            " is not kept: a page has text chunks for Comment, Title, Author and Copyright only");
    }
}

}  // namespace host
