// PNG input through libpng's row-by-row reader. Palette images keep their indices and palette;
// every other colour type is delivered as 8-bit blue, green, red, transparency as one
// transparent colour where one can stand for it. Interlaced images are the one
// case read whole, since their rows are complete only after the last pass; one whose pixels
// would take more than the memory budget is refused by its header, before anything is held.
// The pixel aspect and resolution of pHYs and the text chunks go into the shape's notes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <exception>
#include <vector>

#include "host/formats/image_source.h"
#include "host/formats/pixel_aspect.h"
#include "host/formats/png_text_chunks.h"

namespace host {

namespace {

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr)
        *error = std::string("not a readable PNG file (libpng: ") +
                 (message != nullptr ? message : "read error") + ")";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

constexpr double METRES_PER_INCH = 0.0254;
constexpr int32_t DPI_LIMIT = 65535;  // each member of an ILBM's DPI chunk is a word

// pHYs as the notes hold it: pixels per unit across are in inverse proportion to a pixel's
// width, so the aspect (width : height) is the pixels per unit down to those across. In pixels
// per metre it is a resolution too, in whole dots per inch, the aspect then taken from them,
// as a page's DPI chunk and aspect agree.
void notePhysicalPixels(png_uint_32 across, png_uint_32 down, int unit, PictureNotes* notes) {
    if (across == 0 || down == 0) return;
    if (unit == PNG_RESOLUTION_METER) {
        const double xDpi = std::round(across * METRES_PER_INCH);
        const double yDpi = std::round(down * METRES_PER_INCH);
        if (xDpi >= 1 && yDpi >= 1 && xDpi <= DPI_LIMIT && yDpi <= DPI_LIMIT) {
            notes->xDpi = int32_t(xDpi);
            notes->yDpi = int32_t(yDpi);
            aspectForRatio(uint64_t(notes->yDpi), uint64_t(notes->xDpi), &notes->xAspect,
                           &notes->yAspect);
            return;
        }
    }
    aspectForRatio(down, across, &notes->xAspect, &notes->yAspect);
}

// libpng holds the data of a text, profile, palette-suggestion or calibration chunk whole, at
// the size its header claims, before reading it: a few bytes could claim gigabytes. None of
// them changes the pixels, so libpng steps over them unread (the text chunks are read apart,
// in bounded memory: png_text_chunks.h); any other chunk of more than 8 MiB, or more than the
// memory budget, is refused.
void limitChunkData(png_structp png, uint64_t budget) {
    static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, int(sizeof unused / 5));
    const uint64_t limit = std::min<uint64_t>(budget, uint64_t(8) << 20);
    png_set_chunk_malloc_max(png, png_alloc_size_t(limit));
}

class PngSource final : public ImageSource {
public:
    explicit PngSource(std::FILE* stream) : stream_(stream) {}
    ~PngSource() override {
        if (png_ != nullptr)
            png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }

    bool readHeader(SourceShape* shape) override {
        shape->notes = PictureNotes{};
        shape->notices.clear();
        readPngTexts(stream_, shape);
        surveyAlpha(shape->memoryBudget);
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, onPngError, onPngWarning);
        if (png_ == nullptr) return fail("out of memory");
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) return fail("out of memory");
        if (!readInfo(shape)) return false;
        height_ = shape->height;
        return true;
    }

    bool readRow(uint8_t* row) override {
        if (passes_ > 1) {
            // Read at the first row, so the caller can refuse an image by its header first.
            if (whole_.empty() && !readWholeImage()) return false;
            if (nextRow_ >= whole_.size() / rowBytes_) return fail("no more rows");
            const uint8_t* from = whole_.data() + nextRow_ * rowBytes_;
            std::copy(from, from + rowBytes_, row);
            ++nextRow_;
            return true;
        }
        return readOneRow(row);
    }

private:
    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    bool readInfo(SourceShape* shape) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_init_io(png_, stream_);
        png_set_user_limits(png_, SOURCE_DIMENSION_LIMIT, SOURCE_DIMENSION_LIMIT);
        limitChunkData(png_, shape->memoryBudget);
        png_read_info(png_, info_);
        png_uint_32 across = 0, down = 0;
        int unit = 0;
        if (png_get_pHYs(png_, info_, &across, &down, &unit) != 0)
            notePhysicalPixels(across, down, unit, &shape->notes);
        const png_uint_32 width = png_get_image_width(png_, info_);
        const png_uint_32 height = png_get_image_height(png_, info_);
        const int colourType = png_get_color_type(png_, info_);
        const int depth = png_get_bit_depth(png_, info_);
        shape->width = int32_t(width);
        shape->height = int32_t(height);
        shape->indexed = colourType == PNG_COLOR_TYPE_PALETTE;
        if (shape->indexed) {
            png_colorp entries = nullptr;
            int count = 0;
            png_get_PLTE(png_, info_, &entries, &count);
            shape->palette.clear();
            for (int i = 0; i < count; ++i)
                shape->palette.push_back({entries[i].blue, entries[i].green, entries[i].red, 0});
            if (depth < 8) png_set_packing(png_);
        } else {
            if (depth == 16) png_set_strip_16(png_);
            if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
                if (depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
                png_set_gray_to_rgb(png_);
            }
            if ((colourType & PNG_COLOR_MASK_ALPHA) && !keyed_) png_set_strip_alpha(png_);
            png_set_bgr(png_);
        }
        readTransparency(colourType, depth, shape);
        passes_ = png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        rowBytes_ = png_get_rowbytes(png_, info_);
        if (keyed_) {
            // Rows of blue, green, red and alpha, made blue, green, red here.
            if (rowBytes_ != size_t(shape->width) * 4) return fail("unexpected PNG row layout");
            withAlpha_.assign(rowBytes_, 0);
            rowBytes_ = shape->rowBytes();
        }
        if (rowBytes_ != shape->rowBytes()) return fail("unexpected PNG row layout");
        return withinBudget(*shape);
    }

    // A tRNS chunk: one fully transparent palette entry among opaque ones, or the one
    // transparent colour of a grey or RGB image. An alpha channel, or palette entries that are
    // partly transparent, are alpha that no single colour stands for.
    void readTransparency(int colourType, int depth, SourceShape* shape) {
        if (colourType & PNG_COLOR_MASK_ALPHA) {
            if (keyed_) shape->transparentRgb = key_;
            shape->alphaDropped = partialAlpha_;
            return;
        }
        png_bytep alphas = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        if ((png_get_tRNS(png_, info_, &alphas, &count, &colour) & PNG_INFO_tRNS) == 0) return;
        if (shape->indexed) {
            int32_t clear = -1;
            bool single = true;
            for (int i = 0; i < count; ++i) {
                if (alphas[i] == 0 && clear < 0) clear = i;
                else if (alphas[i] != 255) single = false;
            }
            if (single && clear >= 0) shape->transparentIndex = clear;
            else if (clear >= 0 || !single) shape->alphaDropped = true;
            return;
        }
        if (colour == nullptr) return;
        const auto eightBits = [depth](uint32_t value) {
            if (depth == 16) return value >> 8;
            if (depth < 8) return value * 255u / ((1u << depth) - 1u);
            return value & 0xFFu;
        };
        const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
        const uint32_t red = eightBits(grey ? colour->gray : colour->red);
        const uint32_t green = eightBits(grey ? colour->gray : colour->green);
        const uint32_t blue = eightBits(grey ? colour->gray : colour->blue);
        shape->transparentRgb = int64_t(red << 16 | green << 8 | blue);
    }

    // What the reader holds: the whole image for an interlaced one, else one row.
    bool withinBudget(const SourceShape& shape) {
        const bool whole = passes_ > 1;
        const uint64_t held = whole ? uint64_t(rowBytes_) * uint64_t(shape.height) +
                                          uint64_t(shape.height) * sizeof(png_bytep)
                                    : uint64_t(rowBytes_);
        if (held <= shape.memoryBudget) return true;
        const std::string size = std::to_string(shape.width) + " x " + std::to_string(shape.height);
        error_ = (whole ? "the interlaced PNG image of " + size + " pixels is read whole and"
                        : "a row of the PNG image of " + size + " pixels") +
                 " would take " + std::to_string(held) + " bytes (" + megabytes(held) +
                 "), more than the memory budget of " + std::to_string(shape.memoryBudget) +
                 " bytes (" + megabytes(shape.memoryBudget) + "; --max-memory sets it)";
        return false;
    }

    static std::string megabytes(uint64_t bytes) {
        return std::to_string((bytes + (uint64_t(1) << 19)) >> 20) + " MiB";
    }

    bool readWholeImage() {
        try {
            whole_.resize(rowBytes_ * size_t(height_));
            rows_.resize(size_t(height_));
        } catch (const std::exception&) {
            return fail("out of memory for an interlaced image");
        }
        for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = whole_.data() + y * rowBytes_;
        return readAllPasses();
    }

    bool readAllPasses() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_read_image(png_, rows_.data());
        return true;
    }

    bool readOneRow(uint8_t* row) {
        if (setjmp(png_jmpbuf(png_))) return false;
        if (!keyed_) {
            png_read_row(png_, row, nullptr);
            return true;
        }
        png_read_row(png_, withAlpha_.data(), nullptr);
        for (size_t x = 0; x < withAlpha_.size() / 4; ++x) {
            const uint8_t* from = &withAlpha_[4 * x];
            uint8_t* to = row + 3 * x;
            if (from[3] == 0) {
                to[0] = uint8_t(key_);
                to[1] = uint8_t(key_ >> 8);
                to[2] = uint8_t(key_ >> 16);
            } else {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
        return true;
    }

    // An alpha channel that is 0 or full everywhere is one transparent colour: every
    // transparent pixel is given a colour no opaque pixel has (the key), which the page then
    // marks transparent. One reading of a non-interlaced image finds out, before the reading
    // that delivers its rows; the stream is put back where it was. Partial alpha is dropped.
    void surveyAlpha(uint64_t budget) {
        const long start = std::ftell(stream_);
        if (start < 0) return;
        png_structp png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onSurveyError, onPngWarning);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        AlphaSurvey survey;
        std::vector<uint8_t> row;
        if (png != nullptr) limitChunkData(png, budget);
        if (info != nullptr && scanAlpha(png, info, &survey, &row)) {
            partialAlpha_ = survey.partial();
            const int64_t key = survey.key();
            keyed_ = key >= 0;
            key_ = uint32_t(key);
        }
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        std::fseek(stream_, start, SEEK_SET);
    }

    static void onSurveyError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

    bool scanAlpha(png_structp png, png_infop info, AlphaSurvey* survey,
                   std::vector<uint8_t>* row) {
        if (setjmp(png_jmpbuf(png))) return false;
        png_init_io(png, stream_);
        png_set_user_limits(png, SOURCE_DIMENSION_LIMIT, SOURCE_DIMENSION_LIMIT);
        png_read_info(png, info);
        const int colourType = png_get_color_type(png, info);
        if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 ||
            png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
            return false;
        if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        if (png_get_rowbytes(png, info) != size_t(width) * 4) return false;
        row->assign(size_t(width) * 4, 0);
        for (png_uint_32 y = 0; y < height && !survey->partial(); ++y) {
            png_read_row(png, row->data(), nullptr);
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* pixel = &(*row)[4 * x];
                survey->add(uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2],
                            pixel[3]);
            }
        }
        return true;
    }

    std::FILE* stream_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int passes_ = 1;
    int32_t height_ = 0;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> whole_;
    std::vector<png_bytep> rows_;
    size_t nextRow_ = 0;
    bool keyed_ = false, partialAlpha_ = true;  // found by surveyAlpha
    uint32_t key_ = 0;                          // 0xRRGGBB
    std::vector<uint8_t> withAlpha_;
};

}  // namespace

std::unique_ptr<ImageSource> makePngSource(std::FILE* stream) {
    return std::make_unique<PngSource>(stream);
}

}  // namespace host
