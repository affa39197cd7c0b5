// The netpbm kind that holds an image's pixels without loss, found from every pixel.
#include "host/formats/image_sink.h"

namespace host {

namespace {

// A sink that writes no image: it assumes the narrowest kind, and pixels can only widen it, from
// PBM to PGM to PPM. The result reaches *chosen in finish, so the pointer must stay valid until
// then.
class PnmKindSurvey final : public ImageSink {
public:
    explicit PnmKindSurvey(FileKind* chosen) : chosen_(chosen) {}

    bool begin(const ImageShape& shape) override {
        if (!shape.readable()) return refuseLayout(shape);
        shape_ = shape;
        return true;
    }

    bool writeRow(const uint8_t* row, const uint8_t*) override {
        // One coloured pixel settles the answer, so the rest of that row and all later rows are
        // skipped.
        for (int32_t x = 0; x < shape_.width && grey_; ++x) {
            uint8_t red, green, blue;
            if (shape_.indexed()) {
                // An index beyond the palette counts as black, as PnmSink writes it.
                const uint32_t index = packedIndexAt(row, x, shape_.bitsPerPixel);
                const KernelColor colour =
                    index < shape_.palette.size() ? shape_.palette[index] : KernelColor{0, 0, 0, 0};
                red = colour.red;
                green = colour.green;
                blue = colour.blue;
            } else {
                red = row[3 * size_t(x) + 2];
                green = row[3 * size_t(x) + 1];
                blue = row[3 * size_t(x)];
            }
            grey_ = red == green && green == blue;
            // Grey 128 leaves PGM; 255, 0, 0 clears both flags and leaves PPM.
            blackAndWhite_ = blackAndWhite_ && grey_ && (red == 0 || red == 255);
        }
        return true;
    }

    bool finish() override {
        *chosen_ = blackAndWhite_ ? FileKind::Pbm : grey_ ? FileKind::Pgm : FileKind::Ppm;
        return true;
    }

private:
    FileKind* chosen_;
    ImageShape shape_;
    bool grey_ = true, blackAndWhite_ = true;
};

}  // namespace

std::unique_ptr<ImageSink> makePnmKindSurvey(FileKind* chosen) {
    return std::make_unique<PnmKindSurvey>(chosen);
}

}  // namespace host
