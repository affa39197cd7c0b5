/*
 * Collects a page row by row, resamples it to square pixels and replays it to an inner sink. begin
 * works out the new size and the pixel layout, writeRow appends to pixels_, and finish does the
 * resampling and makes all the calls to the inner sink. When the size does not change, the three
 * calls go straight through and nothing is held. Calls must come in the order begin, the rows,
 * finish, since the later ones use what begin set.
 */
#include "host/square_pixel_sink.h"

#include <cstring>
#include <vector>

#include "host/resampler.h"

namespace host {

namespace {

constexpr int32_t MOST_ASPECT_RATIO = 4;
constexpr int32_t MOST_SIDE = 64000;
// The most pixels held for resampling (four bytes each, and the resampled copy).
constexpr uint64_t MOST_HELD_PIXELS = uint64_t(1) << 25;

class SquarePixelSink final : public ImageSink {
public:
    SquarePixelSink(std::unique_ptr<ImageSink> inner, bool keepIndices)
        : inner_(std::move(inner)), keepIndices_(keepIndices) {}

    bool begin(const ImageShape& shape) override {
        shape_ = shape;
        // Multiplied in 64 bits, as the product of two 32-bit sides can pass 32 bits. The bound is
        // 33,554,432 pixels: 8000 x 4000 passes, 8000 x 5000 does not.
        if (uint64_t(shape.width) * uint64_t(shape.height) > MOST_HELD_PIXELS) {
            error_ = "the page has too many pixels to resample";
            return false;
        }
        if (!squarePixelSize(shape.width, shape.height, shape.notes.xAspect, shape.notes.yAspect,
                             &newWidth_, &newHeight_, &error_))
            return false;
        // A page of 1:1 pixels lands here, and so does one whose longer side rounds back to its
        // old length.
        passThrough_ = newWidth_ == shape.width && newHeight_ == shape.height;
        if (passThrough_) return forward(inner_->begin(shape));
        indices_ = keepIndices_ && shape.indexed();
        alpha_ = shape.hasAlpha();
        // Bytes per held pixel: index, index and alpha, RGB, or RGBA. writeRow and finish must lay
        // out and read pixels in just this way.
        channels_ = indices_ ? (shape.alphaPerPixel ? 2 : 1) : (alpha_ ? 4 : 3);
        pixels_.reserve(size_t(shape.width) * size_t(shape.height) * size_t(channels_));
        return true;
    }

    bool writeRow(const uint8_t* row, const uint8_t* alpha) override {
        if (passThrough_) return forward(inner_->writeRow(row, alpha));
        for (int32_t x = 0; x < shape_.width; ++x) {
            if (indices_) {
                // Indices are held one to a byte whatever the page's depth, so that the resampler
                // can pick whole pixels; finish packs them again.
                pixels_.push_back(uint8_t(packedIndexAt(row, x, shape_.bitsPerPixel)));
                if (shape_.alphaPerPixel) pixels_.push_back(shape_.alphaAt(row, alpha, x));
                continue;
            }
            if (shape_.indexed()) {
                const uint32_t index = packedIndexAt(row, x, shape_.bitsPerPixel);
                // An index past the end of the palette gets a value-initialised colour instead of
                // a read outside the vector.
                const KernelColor colour =
                    index < shape_.palette.size() ? shape_.palette[index] : KernelColor{};
                pixels_.insert(pixels_.end(), {colour.red, colour.green, colour.blue});
            } else {
                // 24-bit rows hold blue first, while the held pixels are red first like the
                // palette colours above; finish swaps them back.
                const uint8_t* pixel = row + 3 * size_t(x);
                pixels_.insert(pixels_.end(), {pixel[2], pixel[1], pixel[0]});
            }
            if (alpha_) pixels_.push_back(shape_.alphaAt(row, alpha, x));
        }
        return true;
    }

    bool finish() override {
        if (passThrough_) return forward(inner_->finish());
        std::vector<uint8_t> resampled;
        // Indices take the nearest pixel because a mean of two indices would name an unrelated
        // colour.
        if (!resamplePixels(pixels_.data(), shape_.width, shape_.height, channels_, newWidth_,
                            newHeight_, indices_ ? ResampleFilter::Nearest : ResampleFilter::Smooth,
                            &resampled, &error_))
            return false;
        // The source picture is given up before the inner sink starts, so it is not held beside
        // the resampled one while rows are written.
        pixels_.clear();
        pixels_.shrink_to_fit();
        ImageShape shape = shape_;
        shape.width = newWidth_;
        shape.height = newHeight_;
        // The pixels are square now, and a resolution recorded for the old pixel grid would not
        // fit the new one.
        shape.notes.xAspect = shape.notes.yAspect = 1;
        shape.notes.xDpi = shape.notes.yDpi = 0;
        // The pixels were turned into RGB or RGBA, so whatever refers to palette indices has to
        // go; transparency goes on as alpha per pixel.
        if (!indices_) {
            shape.bitsPerPixel = 24;
            shape.palette.clear();
            shape.transparentIndex = -1;
            shape.alphaPerPixel = alpha_;
            shape.notes.ranges.clear();
        }
        if (!forward(inner_->begin(shape))) return false;
        std::vector<uint8_t> row(shape.pixelBytes() + 4), one;
        std::vector<uint8_t> alpha(static_cast<size_t>(newWidth_));
        for (int32_t y = 0; y < newHeight_; ++y) {
            // Resampled rows follow each other without padding, so row y starts at y * newWidth_ *
            // channels_.
            const uint8_t* from = resampled.data() + size_t(y) * size_t(newWidth_) * channels_;
            if (indices_) {
                one.resize(size_t(newWidth_));
                for (int32_t x = 0; x < newWidth_; ++x) {
                    one[size_t(x)] = from[size_t(x) * channels_];
                    if (channels_ == 2) alpha[size_t(x)] = from[size_t(x) * channels_ + 1];
                }
                packIndices(one.data(), newWidth_, shape.bitsPerPixel, row.data());
            } else {
                for (int32_t x = 0; x < newWidth_; ++x) {
                    const uint8_t* pixel = from + size_t(x) * channels_;
                    row[3 * size_t(x)] = pixel[2];
                    row[3 * size_t(x) + 1] = pixel[1];
                    row[3 * size_t(x) + 2] = pixel[0];
                    if (alpha_) alpha[size_t(x)] = pixel[3];
                }
            }
            if (!forward(
                    inner_->writeRow(row.data(), shape.alphaPerPixel ? alpha.data() : nullptr)))
                return false;
        }
        return forward(inner_->finish());
    }

private:
    // The inner writer's result, its error and notices taken over.
    bool forward(bool ok) {
        // The notices are taken over on success too, so that a caller who sees only this sink
        // still gets them.
        if (!ok) error_ = inner_->error();
        notices_ = inner_->notices();
        return ok;
    }

    std::unique_ptr<ImageSink> inner_;
    bool keepIndices_;
    ImageShape shape_;
    int32_t newWidth_ = 0, newHeight_ = 0;
    bool passThrough_ = false, indices_ = false, alpha_ = false;
    int32_t channels_ = 3;
    std::vector<uint8_t> pixels_;
};

}  // namespace

std::unique_ptr<ImageSink> makeSquarePixelSink(std::unique_ptr<ImageSink> inner, bool keepIndices) {
    return std::make_unique<SquarePixelSink>(std::move(inner), keepIndices);
}

bool squarePixelSize(int32_t width, int32_t height, int32_t xAspect, int32_t yAspect,
                     int32_t* newWidth, int32_t* newHeight, std::string* reason) {
    const std::string aspect = std::to_string(xAspect) + ":" + std::to_string(yAspect);
    if (xAspect <= 0 || yAspect <= 0) {
        *reason = "the page records no pixel aspect (" + aspect + ")";
        return false;
    }
    // Multiplied across so that no division rounds: 8:2 passes because 8 is not above 4 * 2, while
    // 9:2 is refused.
    if (xAspect > MOST_ASPECT_RATIO * yAspect || yAspect > MOST_ASPECT_RATIO * xAspect) {
        *reason = "the page's pixel aspect " + aspect + " is more than 4:1 either way";
        return false;
    }
    int64_t w = width, h = height;
    // Rounds to the nearest pixel by doubling both terms and adding the divisor's half. For 320 x
    // 256 at 10:11 the height is (256 * 11 * 2 + 10) / 20 = 5642 / 20 = 282.
    if (xAspect > yAspect) w = (int64_t(width) * xAspect * 2 + yAspect) / (2 * int64_t(yAspect));
    else h = (int64_t(height) * yAspect * 2 + xAspect) / (2 * int64_t(xAspect));
    if (w > MOST_SIDE || h > MOST_SIDE) {
        *reason = "with square pixels the page would be " + std::to_string(w) + " x " +
                  std::to_string(h) + " pixels, more than " + std::to_string(MOST_SIDE) +
                  " on a side";
        return false;
    }
    *newWidth = int32_t(w);
    *newHeight = int32_t(h);
    return true;
}

}  // namespace host
