#include <cerrno>
#include <cstring>
#include <vector>

#include "host/image_sink.h"

namespace host {

namespace {

// Netpbm output: PPM (P6) or PAM (P7, tuple type RGB), 8-bit samples; palette indices are
// expanded through the palette.
class PnmSink final : public ImageSink {
public:
    PnmSink(std::FILE* stream, bool pam) : stream_(stream), pam_(pam) {}

    bool begin(const ImageShape& shape) override {
        if (!shape.readable()) return refuseLayout(shape);
        shape_ = shape;
        rgb_.assign(size_t(shape.width) * 3, 0);
        int written;
        if (pam_)
            written = std::fprintf(stream_,
                                   "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n"
                                   "ENDHDR\n",
                                   shape.width, shape.height);
        else
            written = std::fprintf(stream_, "P6\n%d %d\n255\n", shape.width, shape.height);
        if (written < 0) return fail();
        return true;
    }

    bool writeRow(const uint8_t* row) override {
        uint8_t* out = rgb_.data();
        for (int32_t x = 0; x < shape_.width; ++x, out += 3) {
            if (shape_.indexed()) {
                const uint32_t index = packedIndexAt(row, x, shape_.bitsPerPixel);
                KernelColor colour{0, 0, 0, 0};
                if (index < shape_.palette.size()) colour = shape_.palette[index];
                out[0] = colour.red;
                out[1] = colour.green;
                out[2] = colour.blue;
            } else {
                const uint8_t* pixel = row + 3 * size_t(x);
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
            }
        }
        if (std::fwrite(rgb_.data(), 1, rgb_.size(), stream_) != rgb_.size()) return fail();
        return true;
    }

    bool finish() override { return true; }

private:
    bool fail() {
        error_ = std::strerror(errno);
        return false;
    }

    std::FILE* stream_;
    bool pam_;
    ImageShape shape_;
    std::vector<uint8_t> rgb_;
};

}  // namespace

std::unique_ptr<ImageSink> makePnmSink(std::FILE* stream, bool pam) {
    return std::make_unique<PnmSink>(stream, pam);
}

}  // namespace host
