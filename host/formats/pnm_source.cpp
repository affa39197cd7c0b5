// Netpbm input: PBM (P4, read as a two-colour palette image), PGM (P5), PPM (P6) and PAM (P7
// of depth 1 to 4), and the plain (text) PBM, PGM and PPM (P1, P2, P3). Samples of more than
// 8 bits are scaled to 8. An alpha channel (PAM of depth 2 or 4) that is 0 or full everywhere
// is one transparent colour, given to the transparent pixels (see AlphaSurvey); other alpha is
// dropped. The comment lines of the header become the notes' "Comment" text, one line of text
// for each, without its '#' and the one space after it (as the netpbm writers put ANNO there),
// kept up to TEXT_CHUNK_LIMIT bytes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/formats/image_source.h"

namespace host {

namespace {

class PnmSource final : public ImageSource {
public:
    explicit PnmSource(std::FILE* stream) : stream_(stream) {}

    bool readHeader(SourceShape* shape) override {
        if (!readFields()) return false;
        header_ = false;
        shape->notes = PictureNotes{};
        shape->notices.clear();
        noteComments(shape);
        raw_.resize(kind_ == '4' ? (size_t(width_) + 7) / 8
                                 : size_t(width_) * size_t(channels_) * size_t(sampleBytes_));
        shape->width = width_;
        shape->height = height_;
        shape->indexed = kind_ == '4';
        if (kind_ == '7' && (channels_ == 2 || channels_ == 4)) {
            surveyAlpha();
            shape->alphaDropped = partialAlpha_;
            shape->transparentRgb = key_;
        }
        shape->palette.clear();
        if (shape->indexed) {  // PBM: 0 is white, 1 is black
            shape->palette.push_back({255, 255, 255, 0});
            shape->palette.push_back({0, 0, 0, 0});
        }
        return true;
    }

    bool readRow(uint8_t* row) override {
        if (plain_) {
            if (!readPlainRow()) return false;
        } else if (std::fread(raw_.data(), 1, raw_.size(), stream_) != raw_.size())
            return fail(std::ferror(stream_) ? std::strerror(errno) : "the netpbm file ends early");
        if (kind_ == '4') {
            for (int32_t x = 0; x < width_; ++x) row[x] = (raw_[size_t(x) / 8] >> (7 - x % 8)) & 1;
            return true;
        }
        const bool colour = channels_ >= 3;
        for (int32_t x = 0; x < width_; ++x) {
            const size_t at = size_t(x) * size_t(channels_);
            uint8_t* out = row + 3 * size_t(x);
            if (key_ >= 0 && sample(at + size_t(channels_) - 1) == 0) {
                out[0] = uint8_t(key_);
                out[1] = uint8_t(key_ >> 8);
                out[2] = uint8_t(key_ >> 16);
            } else if (colour) {
                out[2] = sample(at);
                out[1] = sample(at + 1);
                out[0] = sample(at + 2);
            } else {
                out[0] = out[1] = out[2] = sample(at);
            }
        }
        return true;
    }

private:
    // The header's fields: kind, size, maxval (and a PAM's depth).
    bool readFields() {
        const int p = std::fgetc(stream_);
        const int kind = std::fgetc(stream_);
        if (p != 'P') return fail("not a netpbm file");
        kind_ = char(kind);
        if (kind_ == '7') {
            if (!readPamHeader()) return false;
        } else if (kind_ >= '1' && kind_ <= '6') {
            plain_ = kind_ <= '3';
            if (plain_) kind_ = char(kind_ + 3);  // the same image as its raw kind
            if (!number(&width_) || !number(&height_)) return fail("damaged netpbm header");
            maxval_ = 1;
            channels_ = kind_ == '6' ? 3 : 1;
            if (kind_ != '4' && !number(&maxval_)) return fail("damaged netpbm header");
            if (!plain_) std::fgetc(stream_);  // the single white-space byte before the raster
        } else {
            return fail("not a netpbm file");
        }
        if (width_ < 1 || height_ < 1 || width_ > SOURCE_DIMENSION_LIMIT ||
            height_ > SOURCE_DIMENSION_LIMIT)
            return fail("the image size in the netpbm header is out of range");
        if (maxval_ < 1 || maxval_ > 65535) return fail("the netpbm maxval is out of range");
        sampleBytes_ = maxval_ > 255 ? 2 : 1;
        return true;
    }

    // The header's comment lines as the "Comment" text.
    void noteComments(SourceShape* shape) {
        if (!commented_) return;
        ChunkText text = decodeChunkText(comment_);
        if (commentCut_)
            shape->notices.push_back("the comment is cut to the " +
                                     std::to_string(TEXT_CHUNK_LIMIT) + " bytes kept");
        if (text.replaced)
            shape->notices.push_back(
                "the comment is neither Latin-1 nor UTF-8 throughout: the bytes that are "
                "neither are written as '?'");
        if (!text.text.empty()) shape->notes.texts.push_back({"Comment", std::move(text)});
    }

    // A comment, its '#' read: the rest of the line, kept as a line of the comment text (a CR
    // at its end dropped) while the header is read.
    void comment() {
        std::string line;
        int c = std::fgetc(stream_);
        if (c == ' ') c = std::fgetc(stream_);
        for (; c != '\n' && c != EOF; c = std::fgetc(stream_))
            if (header_ && line.size() <= TEXT_CHUNK_LIMIT) line += char(c);
        if (!header_) return;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (commented_) addToComment("\n");
        commented_ = true;
        addToComment(line);
    }

    void addToComment(const std::string& part) {
        const size_t room = TEXT_CHUNK_LIMIT - comment_.size();
        if (part.size() > room) commentCut_ = true;
        comment_.append(part, 0, std::min(room, part.size()));
    }

    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    // One reading of the raster before the one that delivers it, to find whether its alpha
    // is 0 or full everywhere; the stream is put back where the raster starts.
    void surveyAlpha() {
        const long start = std::ftell(stream_);
        if (start < 0) return;
        AlphaSurvey survey;
        for (int32_t y = 0; y < height_ && !survey.partial(); ++y) {
            if (std::fread(raw_.data(), 1, raw_.size(), stream_) != raw_.size()) break;
            for (int32_t x = 0; x < width_; ++x) {
                const size_t at = size_t(x) * size_t(channels_);
                const uint32_t rgb = channels_ == 4
                                         ? uint32_t(sample(at)) << 16 |
                                               uint32_t(sample(at + 1)) << 8 | sample(at + 2)
                                         : uint32_t(sample(at)) * 0x010101u;
                survey.add(rgb, sample(at + size_t(channels_) - 1));
            }
        }
        key_ = survey.key();
        partialAlpha_ = survey.partial();
        std::fseek(stream_, start, SEEK_SET);
    }

    uint8_t sample(size_t index) const {
        uint32_t value = raw_[index * size_t(sampleBytes_)];
        if (sampleBytes_ == 2) value = (value << 8) | raw_[index * 2 + 1];
        if (maxval_ == 255) return uint8_t(value);
        if (value > uint32_t(maxval_)) value = uint32_t(maxval_);
        return uint8_t((value * 255u + uint32_t(maxval_) / 2) / uint32_t(maxval_));
    }

    // One row of a plain file into raw_, laid out as the raw kind's row.
    bool readPlainRow() {
        if (kind_ == '4') {
            std::fill(raw_.begin(), raw_.end(), uint8_t(0));
            for (int32_t x = 0; x < width_; ++x) {
                const int bit = plainBit();
                if (bit < 0)
                    return fail("the plain PBM file ends early or holds other than 0 and 1");
                if (bit) raw_[size_t(x) / 8] = uint8_t(raw_[size_t(x) / 8] | (0x80u >> (x % 8)));
            }
            return true;
        }
        const size_t samples = size_t(width_) * size_t(channels_);
        for (size_t i = 0; i < samples; ++i) {
            int32_t value = 0;
            if (!number(&value) || value > maxval_)
                return fail("the plain netpbm file ends early or holds a sample above its maxval");
            if (sampleBytes_ == 2) {
                raw_[2 * i] = uint8_t(value >> 8);
                raw_[2 * i + 1] = uint8_t(value);
            } else {
                raw_[i] = uint8_t(value);
            }
        }
        return true;
    }

    // A plain PBM pixel: '0' or '1' after white space and comments, which need not separate
    // pixels. -1 for anything else.
    int plainBit() {
        for (;;) {
            int c = std::fgetc(stream_);
            if (c == '#') {
                comment();
                continue;
            }
            if (c != EOF && std::isspace(c)) continue;
            return c == '0' ? 0 : c == '1' ? 1 : -1;
        }
    }

    // A decimal number after white space and comments.
    bool number(int32_t* out) {
        int c = std::fgetc(stream_);
        for (;;) {
            if (c == '#') {
                comment();
                c = std::fgetc(stream_);
            } else if (c != EOF && std::isspace(c)) {
                c = std::fgetc(stream_);
            } else {
                break;
            }
        }
        if (c == EOF || !std::isdigit(c)) return false;
        int64_t value = 0;
        while (c != EOF && std::isdigit(c)) {
            value = value * 10 + (c - '0');
            if (value > INT32_MAX) return false;
            c = std::fgetc(stream_);
        }
        if (c != EOF) std::ungetc(c, stream_);
        *out = int32_t(value);
        return true;
    }

    bool readPamHeader() {
        char line[256];
        int32_t depth = 0;
        for (;;) {
            // A comment line is read whole, however long; the others are short.
            const int first = std::fgetc(stream_);
            if (first == '#') {
                comment();
                continue;
            }
            if (first == EOF || std::ungetc(first, stream_) == EOF ||
                std::fgets(line, sizeof line, stream_) == nullptr)
                return fail("the PAM header has no ENDHDR");
            char key[32] = {};
            long value = 0;
            if (line[0] == '\n') continue;
            if (std::sscanf(line, "%31s", key) != 1) continue;
            if (std::strcmp(key, "ENDHDR") == 0) break;
            if (std::strcmp(key, "TUPLTYPE") == 0) continue;
            if (std::sscanf(line, "%31s %ld", key, &value) != 2 || value < 0 || value > INT32_MAX)
                return fail("damaged PAM header");
            if (std::strcmp(key, "WIDTH") == 0) width_ = int32_t(value);
            else if (std::strcmp(key, "HEIGHT") == 0) height_ = int32_t(value);
            else if (std::strcmp(key, "DEPTH") == 0) depth = int32_t(value);
            else if (std::strcmp(key, "MAXVAL") == 0) maxval_ = int32_t(value);
        }
        if (depth < 1 || depth > 4) return fail("PAM files of depth 1 to 4 are read");
        channels_ = depth;
        return true;
    }

    std::FILE* stream_;
    char kind_ = 0;
    bool plain_ = false;
    int32_t width_ = 0, height_ = 0, maxval_ = 0, channels_ = 1, sampleBytes_ = 1;
    int64_t key_ = -1;  // the colour (0xRRGGBB) the transparent pixels are given
    bool partialAlpha_ = false;
    std::vector<uint8_t> raw_;
    bool header_ = true;      // comments are kept while the header is read
    bool commented_ = false;  // the header has a comment line
    std::string comment_;
    bool commentCut_ = false;
};

}  // namespace

std::unique_ptr<ImageSource> makePnmSource(std::FILE* stream) {
    return std::make_unique<PnmSource>(stream);
}

}  // namespace host
