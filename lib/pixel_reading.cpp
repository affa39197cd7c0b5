// A page's pixels as the application asks for them: the tool's export, with a writer of rows
// into the caller's buffer or into strips handed to the caller's callback, in place of an
// image file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/formats/image_sink.h"
#include "host/page_export.h"
#include "kernel/kernel_ledger.h"
#include "lib/reader_state.h"

using ilbmlib::fail;
using ilbmlib::Failure;
using ilbmlib::guarded;

namespace ilbmlib {

namespace {

// Clears the caller's struct first, so a 24-bit page leaves a count of 0 and no transparent index
// (-1), whatever the struct held before.
void fillPalette(const host::ImageShape& shape, ilbm_palette* palette) {
    *palette = ilbm_palette{};
    palette->transparent = shape.indexed() ? shape.transparentIndex : -1;
    if (!shape.indexed()) return;
    // The count is capped because it bounds the loop below: a shape with 300 entries fills 256.
    palette->count = uint32_t(std::min<size_t>(shape.palette.size(), 256));
    for (uint32_t i = 0; i < palette->count; ++i)
        palette->colours[i] = {shape.palette[i].red, shape.palette[i].green, shape.palette[i].blue};
}

// Rows in the module's layout (image_shape.h) to rows of the asked-for format, written to the
// caller's buffer (whole pages) or gathered into strips for the caller's callback.
class PixelSink : public host::ImageSink {
public:
    // The palette may be null when the caller wants none. One of the three setters below must run
    // before the export, because until then there is neither a buffer nor a callback to write to.
    PixelSink(ilbm_pixel_format format, ilbm_palette* palette)
        : format_(format), palette_(palette) {}

    // Whole pages: row y goes to pixels + y * stride.
    void intoBuffer(uint8_t* pixels, size_t stride) {
        pixels_ = pixels;
        stride_ = stride;
    }
    // Strips: `rows` at a time to `callback`.
    void intoStrips(uint32_t rows, ilbm_strip_callback callback, void* user) {
        // A non-null callback is what makes begin and writeRow choose strips over the buffer. The
        // row count must be at least 1, as it sizes the strip and decides when it is handed on.
        stripRows_ = rows;
        callback_ = callback;
        user_ = user;
    }
    // The palette alone: the reading stops at the first row.
    void paletteOnly() { paletteOnly_ = true; }

    // True after a callback's stop and also after a reading of the palette alone, so exportInto
    // asks paletteDone first.
    bool stopped() const { return stopped_; }
    // Whether a reading of the palette alone has it.
    bool paletteDone() const { return paletteOnly_ && paletteRead_; }

    // Checks the shape the export really delivers, then sets up what writeRow relies on. Returning
    // false ends the reading, with error_ as the reason.
    bool begin(const host::ImageShape& shape) override {
        shape_ = shape;
        if (!shape.readable()) return refuseLayout(shape);
        if (format_ == ILBM_PIXELS_INDICES && !shape.indexed()) {
            error_ = "the page holds 24-bit colours, not palette indices: read it as RGB";
            return false;
        }
        // Filled before any row arrives, so a strip callback can already use the palette at its
        // first strip.
        if (palette_ != nullptr) fillPalette(shape, palette_);
        paletteRead_ = true;
        // Refusing the page is how the export is cut short once the palette is filled. This false
        // is no failure: exportInto turns it into ILBM_OK through paletteDone.
        if (paletteOnly_) {
            stopped_ = true;
            error_ = "stopped after the palette";
            return false;
        }
        rowBytes_ = size_t(shape.width) * ilbm_pixel_bytes(format_);
        // One strip, packed without padding and reused for the whole page: 320 pixels of RGB in
        // strips of 16 rows take 960 * 16 = 15360 bytes.
        if (callback_ != nullptr) {
            stride_ = rowBytes_;
            strip_.assign(rowBytes_ * stripRows_, 0);
        }
        return true;
    }

    // Rows carry no number, so they must come in output order from row 0; row_ alone decides where
    // each one lands.
    bool writeRow(const uint8_t* row, const uint8_t* alpha) override {
        const uint32_t inStrip = row_ - stripStart_;
        // In a strip the place counts from the strip's first row: with strips of 16, row 35 is row
        // 3 of the strip that starts at 32. In the caller's buffer it counts from the page's top,
        // and padding between rows is left untouched.
        uint8_t* out = callback_ != nullptr ? strip_.data() + inStrip * rowBytes_
                                            : pixels_ + size_t(row_) * stride_;
        convert(row, alpha, out);
        ++row_;
        // row_ now counts the rows written. The test on the height sends a short last strip: 40
        // rows in strips of 16 are flushed at 16, 32 and 40, the last with 8 rows.
        if (callback_ != nullptr &&
            (row_ - stripStart_ == stripRows_ || row_ == uint32_t(shape_.height)))
            return flush();
        return true;
    }

    // Nothing is left to send here, since writeRow flushes the page's last row itself.
    bool finish() override { return true; }

private:
    // Converts one row; the output must have room for width times the format's bytes. Indexed
    // pages go through the palette unless indices were asked for.
    void convert(const uint8_t* row, const uint8_t* alpha, uint8_t* out) const {
        const int32_t width = shape_.width;
        if (shape_.indexed()) {
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t index = host::packedIndexAt(row, x, shape_.bitsPerPixel);
                if (format_ == ILBM_PIXELS_INDICES) {
                    // Indices leave as one byte each, however tightly the page packs them.
                    out[x] = uint8_t(index);
                    continue;
                }
                // An index past the palette's end, such as 20 with 16 entries, gets a default
                // colour instead of a read outside the palette.
                const KernelColor colour =
                    index < shape_.palette.size() ? shape_.palette[index] : KernelColor{};
                uint8_t* pixel = out + size_t(x) * (format_ == ILBM_PIXELS_RGBA ? 4 : 3);
                pixel[0] = colour.red;
                pixel[1] = colour.green;
                pixel[2] = colour.blue;
                if (format_ == ILBM_PIXELS_RGBA) pixel[3] = shape_.alphaAt(row, alpha, x);
            }
            return;
        }
        for (int32_t x = 0; x < width; ++x) {
            // 24-bit rows hold blue, green, red, and the output wants red first: the bytes 10, 20,
            // 30 become 30, 20, 10.
            const uint8_t* in = row + 3 * size_t(x);
            uint8_t* pixel = out + size_t(x) * (format_ == ILBM_PIXELS_RGBA ? 4 : 3);
            pixel[0] = in[2];
            pixel[1] = in[1];
            pixel[2] = in[0];
            if (format_ == ILBM_PIXELS_RGBA) pixel[3] = shape_.alphaAt(row, alpha, x);
        }
    }

    // Hands over the gathered rows with the number of their first row and their count. The next
    // strip overwrites the same memory, so a callback must copy whatever it wants to keep.
    bool flush() {
        const uint32_t count = row_ - stripStart_;
        if (callback_(user_, stripStart_, count, strip_.data(), stride_) != 0) {
            stopped_ = true;
            error_ = "the strip callback stopped the reading at row " + std::to_string(row_);
            return false;
        }
        // Moves on only after the callback accepted the strip; the next row then lands at the
        // start of strip_ again.
        stripStart_ = row_;
        return true;
    }

    ilbm_pixel_format format_;
    ilbm_palette* palette_;
    host::ImageShape shape_;
    uint8_t* pixels_ = nullptr;
    size_t stride_ = 0, rowBytes_ = 0;
    uint32_t stripRows_ = 0;
    ilbm_strip_callback callback_ = nullptr;
    void* user_ = nullptr;
    std::vector<uint8_t> strip_;
    // Rows written so far, and the first row of the strip being gathered; their difference is the
    // number of rows waiting in strip_.
    uint32_t row_ = 0, stripStart_ = 0;
    bool paletteOnly_ = false, stopped_ = false, paletteRead_ = false;
};

// Turns down a bad request from the page's description, before the export is started.
ilbm_status checkFormat(ilbm_pixel_format format, const FltFileInfo& page,
                        const ilbm_reader& reader, Failure* failure) {
    // A C caller can pass any integer as the format, and ilbm_pixel_bytes would count an unknown
    // one as 1 byte per pixel.
    if (format != ILBM_PIXELS_INDICES && format != ILBM_PIXELS_RGB && format != ILBM_PIXELS_RGBA)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    "unknown pixel format " + std::to_string(int(format)));
    if (format == ILBM_PIXELS_INDICES && page.bitsPerPixel == 24)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    reader.name + ": page " + std::to_string(page.pageNumber) +
                        " holds 24-bit colours, not palette indices: read it as RGB");
    return ILBM_OK;
}

// Runs the tool's export of the page into `sink`.
ilbm_status exportInto(ilbm_reader& reader, uint32_t page, PixelSink* sink, Failure* failure) {
    // Pages are numbered from 1 and the vector from 0, so the caller must have passed checkPage
    // first.
    const FltFileInfo& described = reader.pages[page - 1];
    host::ImageShape shape;
    shape.width = described.width;
    shape.height = described.height;
    shape.bitsPerPixel = described.bitsPerPixel;
    // Asked before the export so that an unconvertible depth gets its own status,
    // ILBM_ERROR_UNSUPPORTED; a refusal by the sink would come back as ILBM_ERROR_FORMAT.
    if (!shape.readable())
        return fail(failure, ILBM_ERROR_UNSUPPORTED,
                    reader.name + ": page " + std::to_string(page) + " has " +
                        std::to_string(described.bitsPerPixel) +
                        " bits per pixel, which cannot be converted (pages of 1 to 8 or 24 "
                        "bits can)");
    std::string error;
    // Must be created before the export, as it is asked afterwards what the export left
    // unbalanced.
    const KernelLedger books;
    const bool exported =
        host::exportPageToSink(reader.module, reader.path, page, sink, reader.name, &error);
    const std::string left = books.unbalanced();
    // Comes before the result is looked at, so even an export that succeeded is reported as an
    // internal error when something was left behind.
    if (!left.empty())
        return fail(failure, ILBM_ERROR_INTERNAL,
                    reader.name + ": internal error: the reading left " + left + " behind");
    if (exported) return ILBM_OK;
    if (sink->paletteDone()) return ILBM_OK;
    if (sink->stopped()) return fail(failure, ILBM_ERROR_STOPPED, reader.named(error));
    return fail(failure, ILBM_ERROR_FORMAT, reader.named(error));
}

}  // namespace

}  // namespace ilbmlib

extern "C" {

ILBM_API size_t ilbm_pixel_bytes(ilbm_pixel_format format) {
    return format == ILBM_PIXELS_RGBA ? 4 : format == ILBM_PIXELS_RGB ? 3 : 1;
}

ILBM_API ilbm_status ilbm_read_palette(ilbm_reader* reader, uint32_t page, ilbm_palette* palette) {
    if (reader == nullptr) return ILBM_ERROR_ARGUMENT;
    Failure& failure = reader->last;
    return guarded(&failure, [&] {
        if (palette == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_read_palette: no palette");
        if (ilbmlib::checkPage(*reader, page, &failure) != ILBM_OK) return failure.status;
        // RGB suits indexed and 24-bit pages alike, so the sink never refuses the format; no pixel
        // is converted.
        ilbmlib::PixelSink sink(ILBM_PIXELS_RGB, palette);
        sink.paletteOnly();
        return ilbmlib::exportInto(*reader, page, &sink, &failure);
    });
}

ILBM_API ilbm_status ilbm_read_page(ilbm_reader* reader, uint32_t page, ilbm_pixel_format format,
                                    void* pixels, size_t stride, size_t size,
                                    ilbm_palette* palette) {
    // Without a reader there is nowhere to keep a sentence, so only the status tells of this
    // error.
    if (reader == nullptr) return ILBM_ERROR_ARGUMENT;
    Failure& failure = reader->last;
    return guarded(&failure, [&] {
        if (ilbmlib::checkPage(*reader, page, &failure) != ILBM_OK) return failure.status;
        const FltFileInfo& described = reader->pages[page - 1];
        if (ilbmlib::checkFormat(format, described, *reader, &failure) != ILBM_OK)
            return failure.status;
        const size_t rowBytes = size_t(described.width) * ilbm_pixel_bytes(format);
        // The rows the buffer must hold, checked against overflow before any is written.
        const size_t rows = size_t(described.height);
        // The last row needs only its pixels, not a full stride: 3 rows of 100 RGB pixels with a
        // stride of 320 need 320 * 2 + 300 = 940 bytes. The division proves that this sum fits in
        // size_t before the last test computes it, so the order of the tests matters.
        if (pixels == nullptr || stride < rowBytes ||
            (rows > 0 && (stride != 0 && (rows - 1) > (SIZE_MAX - rowBytes) / stride)) ||
            (rows > 0 && size < stride * (rows - 1) + rowBytes))
            return fail(&failure, ILBM_ERROR_ARGUMENT,
                        "ilbm_read_page: the buffer holds less than the page's " +
                            std::to_string(described.width) + " x " +
                            std::to_string(described.height) + " pixels");
        ilbmlib::PixelSink sink(format, palette);
        sink.intoBuffer(static_cast<uint8_t*>(pixels), stride);
        return ilbmlib::exportInto(*reader, page, &sink, &failure);
    });
}

ILBM_API ilbm_status ilbm_read_strips(ilbm_reader* reader, uint32_t page, ilbm_pixel_format format,
                                      uint32_t rows_per_strip, ilbm_strip_callback callback,
                                      void* user, ilbm_palette* palette) {
    if (reader == nullptr) return ILBM_ERROR_ARGUMENT;
    Failure& failure = reader->last;
    return guarded(&failure, [&] {
        if (callback == nullptr)
            return fail(&failure, ILBM_ERROR_ARGUMENT, "ilbm_read_strips: no callback");
        if (ilbmlib::checkPage(*reader, page, &failure) != ILBM_OK) return failure.status;
        const FltFileInfo& described = reader->pages[page - 1];
        if (ilbmlib::checkFormat(format, described, *reader, &failure) != ILBM_OK)
            return failure.status;
        // 0 asks for the default of 16 rows. The page's height caps the strip, so 1000 rows asked
        // of a 200-row page allocate only 200, and the lower bound of 1 keeps the strip from being
        // empty.
        const uint32_t rows = std::min<uint32_t>(rows_per_strip == 0 ? 16 : rows_per_strip,
                                                 uint32_t(std::max(described.height, 1)));
        ilbmlib::PixelSink sink(format, palette);
        sink.intoStrips(rows, callback, user);
        return ilbmlib::exportInto(*reader, page, &sink, &failure);
    });
}

}  // extern "C"
