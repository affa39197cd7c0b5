#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/formats/image_sink.h"

namespace host {

namespace {

// Netpbm output: PBM (P4), PGM (P5), PPM (P6) or PAM (P7, tuple type RGB, or RGB_ALPHA for a
// page with a transparent colour or a mask), 8-bit samples;
// palette indices are expanded through the palette. The page's ANNO text follows the magic
// number as comment lines, one "# " line for each of its lines (text holds no CR and no
// other control character, chunk_text.h, so nothing in it can end a comment early). A colour image
// written as PGM becomes its luminance; as PBM, black where the luminance is below half, white
// elsewhere.
class PnmSink final : public ImageSink {
public:
    PnmSink(std::FILE* stream, FileKind kind) : stream_(stream), kind_(kind) {}

    bool begin(const ImageShape& shape) override {
        if (!shape.readable()) return refuseLayout(shape);
        shape_ = shape;
        alpha_ = kind_ == FileKind::Pam && shape.hasAlpha();
        channels_ = alpha_ ? 4 : 3;
        const size_t samples = kind_ == FileKind::Pbm   ? (size_t(shape.width) + 7) / 8
                               : kind_ == FileKind::Pgm ? size_t(shape.width)
                                                        : size_t(shape.width) * channels_;
        out_.assign(samples, 0);
        const char magic = kind_ == FileKind::Pam   ? '7'
                           : kind_ == FileKind::Pbm ? '4'
                           : kind_ == FileKind::Pgm ? '5'
                                                    : '6';
        std::string header = std::string("P") + magic + "\n";
        for (const PictureNotes::Text& note : shape.notes.texts) {
            if (note.key == nullptr || std::strcmp(note.key, "Comment") != 0) continue;
            const std::string& text = note.text.text;
            if (text.empty()) continue;
            for (size_t start = 0; start <= text.size();) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                header += "# " + text.substr(start, end - start) + "\n";
                start = end + 1;
            }
        }
        char size[160];
        if (kind_ == FileKind::Pam)
            std::snprintf(size, sizeof size,
                          "WIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n",
                          shape.width, shape.height, int(channels_), alpha_ ? "RGB_ALPHA" : "RGB");
        else if (kind_ == FileKind::Pbm)
            std::snprintf(size, sizeof size, "%d %d\n", shape.width, shape.height);
        else std::snprintf(size, sizeof size, "%d %d\n255\n", shape.width, shape.height);
        header += size;
        if (std::fwrite(header.data(), 1, header.size(), stream_) != header.size()) return fail();
        return true;
    }

    bool writeRow(const uint8_t* row, const uint8_t* alpha) override {
        if (kind_ == FileKind::Pbm) std::fill(out_.begin(), out_.end(), 0);
        for (int32_t x = 0; x < shape_.width; ++x) {
            uint8_t red, green, blue;
            if (shape_.indexed()) {
                const uint32_t index = packedIndexAt(row, x, shape_.bitsPerPixel);
                KernelColor colour{0, 0, 0, 0};
                if (index < shape_.palette.size()) colour = shape_.palette[index];
                red = colour.red;
                green = colour.green;
                blue = colour.blue;
            } else {
                const uint8_t* pixel = row + 3 * size_t(x);
                red = pixel[2];
                green = pixel[1];
                blue = pixel[0];
            }
            const auto at = size_t(x);
            if (kind_ == FileKind::Pgm) {
                out_[at] = luminance(red, green, blue);
            } else if (kind_ == FileKind::Pbm) {
                if (luminance(red, green, blue) < 128)
                    out_[at / 8] = uint8_t(out_[at / 8] | (0x80u >> (at % 8)));
            } else {
                uint8_t* sample = &out_[channels_ * at];
                sample[0] = red;
                sample[1] = green;
                sample[2] = blue;
                if (alpha_) sample[3] = shape_.alphaAt(row, alpha, x);
            }
        }
        if (std::fwrite(out_.data(), 1, out_.size(), stream_) != out_.size()) return fail();
        return true;
    }

    bool finish() override { return true; }

private:
    bool fail() {
        error_ = std::strerror(errno);
        return false;
    }

    std::FILE* stream_;
    FileKind kind_;
    ImageShape shape_;
    std::vector<uint8_t> out_;
    bool alpha_ = false;
    size_t channels_ = 3;
};

}  // namespace

std::unique_ptr<ImageSink> makePnmSink(std::FILE* stream, FileKind kind) {
    return std::make_unique<PnmSink>(stream, kind);
}

}  // namespace host
