// PNG output through libpng's row-by-row writer: colour-mapped pages become palette images
// (a transparent colour as their tRNS chunk), 24-bit pages RGB images, and pages with a mask
// RGBA images. The pixel aspect becomes pHYs (in pixels per metre when the page's resolution
// agrees with its aspect, else as a ratio); the page's text becomes text chunks: tEXt for
// Latin-1 text, iTXt for UTF-8 (chunk_text.h), each compressed when longer than 1 KiB.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/formats/image_sink.h"

namespace host {

namespace {

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr)
        *error = std::string("cannot write the PNG file (libpng: ") +
                 (message != nullptr ? message : "write error") + ")";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Text longer than this goes into compressed chunks.
constexpr size_t COMPRESS_TEXT_FROM = 1024;
constexpr double METRES_PER_INCH = 0.0254;

// pHYs from the notes: pixels per unit across and down, and the unit. False when the page says
// nothing of its pixels' shape.
bool physicalPixels(const PictureNotes& notes, png_uint_32* x, png_uint_32* y, int* unit) {
    const bool dpi = notes.xDpi > 0 && notes.yDpi > 0;
    const bool aspect = notes.xAspect > 0 && notes.yAspect > 0;
    // Pixels per inch across are in inverse proportion to a pixel's width.
    if (dpi &&
        (!aspect || int64_t(notes.xDpi) * notes.xAspect == int64_t(notes.yDpi) * notes.yAspect)) {
        *x = png_uint_32(notes.xDpi / METRES_PER_INCH + 0.5);
        *y = png_uint_32(notes.yDpi / METRES_PER_INCH + 0.5);
        *unit = PNG_RESOLUTION_METER;
        return true;
    }
    if (!aspect) return false;
    const int32_t common = std::gcd(notes.xAspect, notes.yAspect);
    *x = png_uint_32(notes.yAspect / common);
    *y = png_uint_32(notes.xAspect / common);
    *unit = PNG_RESOLUTION_UNKNOWN;
    return true;
}

int32_t pngDepthFor(int32_t bitsPerPixel) {
    if (bitsPerPixel <= 1) return 1;
    if (bitsPerPixel <= 2) return 2;
    if (bitsPerPixel <= 4) return 4;
    return 8;
}

class PngSink final : public ImageSink {
public:
    explicit PngSink(std::FILE* stream) : stream_(stream) {}
    ~PngSink() override {
        if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
    }

    bool begin(const ImageShape& shape) override {
        if (!shape.readable()) return refuseLayout(shape);
        shape_ = shape;
        palette_ = !shape.alphaPerPixel && shape.indexed();
        depth_ = palette_ ? pngDepthFor(shape.bitsPerPixel) : 8;
        if (shape.alphaPerPixel) {
            rgba_.assign(size_t(shape.width) * 4, 0);
        } else if (palette_ && depth_ != shape.bitsPerPixel) {
            indices_.assign(size_t(shape.width), 0);
            repacked_.assign(size_t(shape.width) + 1, 0);
        }
        // The palette covers every index the bit count can give, so the file is valid
        // whatever indices the rows hold; missing entries are black.
        std::vector<png_color> palette;
        if (shape.indexed()) {
            palette.resize(size_t(1) << shape.bitsPerPixel);
            for (size_t i = 0; i < palette.size() && i < shape.palette.size(); ++i)
                palette[i] = {shape.palette[i].red, shape.palette[i].green, shape.palette[i].blue};
        }
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, onPngError, onPngWarning);
        if (png_ == nullptr) return fail("out of memory");
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) return fail("out of memory");
        return writeHeader(palette);
    }

    bool writeRow(const uint8_t* row, const uint8_t* alpha) override {
        const uint8_t* out = row;
        if (!rgba_.empty()) {
            for (int32_t x = 0; x < shape_.width; ++x) {
                uint8_t* pixel = &rgba_[4 * size_t(x)];
                if (shape_.indexed()) {
                    const uint32_t index = packedIndexAt(row, x, shape_.bitsPerPixel);
                    const KernelColor colour =
                        index < shape_.palette.size() ? shape_.palette[index] : KernelColor{};
                    pixel[0] = colour.red;
                    pixel[1] = colour.green;
                    pixel[2] = colour.blue;
                } else {
                    pixel[0] = row[3 * size_t(x) + 2];
                    pixel[1] = row[3 * size_t(x) + 1];
                    pixel[2] = row[3 * size_t(x)];
                }
                pixel[3] = shape_.alphaAt(row, alpha, x);
            }
            out = rgba_.data();
        } else if (!repacked_.empty()) {
            for (int32_t x = 0; x < shape_.width; ++x)
                indices_[size_t(x)] = uint8_t(packedIndexAt(row, x, shape_.bitsPerPixel));
            packIndices(indices_.data(), shape_.width, depth_, repacked_.data());
            out = repacked_.data();
        }
        return writeOneRow(out);
    }

    bool finish() override {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_end(png_, nullptr);
        return true;
    }

private:
    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    bool writeHeader(const std::vector<png_color>& palette) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, stream_);
        const int colourType = palette_               ? PNG_COLOR_TYPE_PALETTE
                               : shape_.alphaPerPixel ? PNG_COLOR_TYPE_RGB_ALPHA
                                                      : PNG_COLOR_TYPE_RGB;
        png_set_IHDR(png_, info_, png_uint_32(shape_.width), png_uint_32(shape_.height), depth_,
                     colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_byte> alphas;
        if (palette_) {
            png_set_PLTE(png_, info_, palette.data(), int(palette.size()));
            if (shape_.transparentIndex >= 0 && size_t(shape_.transparentIndex) < palette.size()) {
                alphas.assign(size_t(shape_.transparentIndex) + 1, 255);
                alphas.back() = 0;
                png_set_tRNS(png_, info_, alphas.data(), int(alphas.size()), nullptr);
            }
        }
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (physicalPixels(shape_.notes, &x, &y, &unit)) png_set_pHYs(png_, info_, x, y, unit);
        std::vector<png_text> texts;
        for (const PictureNotes::Text& note : shape_.notes.texts) {
            if (note.text.text.empty() || note.key == nullptr) continue;
            png_text text{};
            const bool utf8 = note.text.encoding == ChunkText::Encoding::Utf8;
            const bool compress = note.text.text.size() > COMPRESS_TEXT_FROM;
            text.compression =
                utf8 ? (compress ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE)
                     : (compress ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
            text.key = const_cast<char*>(note.key);
            text.text = const_cast<char*>(note.text.text.c_str());
            if (utf8) text.itxt_length = note.text.text.size();
            else text.text_length = note.text.text.size();
            texts.push_back(text);
        }
        if (!texts.empty()) png_set_text(png_, info_, texts.data(), int(texts.size()));
        png_write_info(png_, info_);
        // The module's pixels are blue, green, red; RGBA rows are made here in PNG's order.
        if (colourType == PNG_COLOR_TYPE_RGB) png_set_bgr(png_);
        return true;
    }

    bool writeOneRow(const uint8_t* row) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_row(png_, row);
        return true;
    }

    std::FILE* stream_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    ImageShape shape_;
    int32_t depth_ = 8;
    bool palette_ = false;
    std::vector<uint8_t> indices_, repacked_, rgba_;
};

}  // namespace

std::unique_ptr<ImageSink> makePngSink(std::FILE* stream) {
    return std::make_unique<PngSink>(stream);
}

}  // namespace host
