/*
 * Turns a caller's pixels into a file held in memory that can be opened by name through
 * /proc/self/fd. ImageSpool::write first runs checkImage, so the later steps can rely on sizes,
 * stride and palette indices without testing them again. It then makes the memory file, wraps a
 * second descriptor of it in a stream, and lets writeRows feed an image sink: the shape once, the
 * rows from top to bottom, then the finish. The object keeps the first descriptor, and the path
 * stays usable only while that is open, so the spool must outlive its readers.
 */
#include "lib/image_spool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/formats/image_sink.h"
#include "host/page_import.h"

namespace ilbmlib {

namespace {

ilbm_status checkImage(const ilbm_image& image, const std::string& name, Failure* failure) {
    if (image.format != ILBM_PIXELS_INDICES && image.format != ILBM_PIXELS_RGB &&
        image.format != ILBM_PIXELS_RGBA)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    name + ": unknown pixel format " + std::to_string(int(image.format)));
    if (image.width < 1 || image.height < 1 || image.width > host::PAGE_DIMENSION_LIMIT ||
        image.height > host::PAGE_DIMENSION_LIMIT)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    name + ": the image is " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " pixels; ILBM pages hold 1 to " +
                        std::to_string(host::PAGE_DIMENSION_LIMIT) + " in each direction");
    // Width is known to be at least 1 here, so the cast to size_t cannot wrap a negative number.
    // An RGB image 10 pixels wide needs a stride of 30 or more.
    if (image.pixels == nullptr ||
        image.stride < size_t(image.width) * ilbm_pixel_bytes(image.format))
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    name + ": no pixels, or rows closer together than a row's bytes");
    if (image.format != ILBM_PIXELS_INDICES) return ILBM_OK;
    const ilbm_palette* palette = image.palette;
    if (palette == nullptr || palette->count < 1 || palette->count > 256)
        return fail(failure, ILBM_ERROR_ARGUMENT,
                    name + ": palette indices need a palette of 1 to 256 colours");
    // Each index is looked at before a file exists: with a palette of 5 colours, 0 to 4 pass and 5
    // is refused, even though it would fit in 3 bits.
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(image.pixels) + size_t(y) * image.stride;
        for (int32_t x = 0; x < image.width; ++x)
            if (row[x] >= palette->count)
                return fail(failure, ILBM_ERROR_ARGUMENT,
                            name + ": pixel " + std::to_string(x) + " of row " + std::to_string(y) +
                                " has index " + std::to_string(row[x]) + ", beyond the palette's " +
                                std::to_string(palette->count) + " colours");
    }
    return ILBM_OK;
}

// The image's shape and rows as the tool's writers take them (image_shape.h).
bool hasPartialAlpha(const ilbm_image& image) {
    // Reads the fourth byte of 4-byte pixels, so it may be called for RGBA images only.
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(image.pixels) + size_t(y) * image.stride;
        for (int32_t x = 0; x < image.width; ++x)
            if (row[4 * size_t(x) + 3] != 0 && row[4 * size_t(x) + 3] != 255) return true;
    }
    return false;
}

bool writeRows(const ilbm_image& image, bool keepAlpha, host::ImageSink* sink) {
    host::ImageShape shape;
    shape.width = image.width;
    shape.height = image.height;
    std::vector<uint8_t> row, alpha;
    if (image.format == ILBM_PIXELS_INDICES) {
        // At the bits the palette needs: the PNG's palette covers every index of its bit
        // count, and the page gets as many colours.
        shape.bitsPerPixel = host::bitsForColours(image.palette->count);
        // A byte a pixel is enough for the packed row, as the palette has at most 256 colours.
        row.resize(size_t(image.width));
        for (uint32_t i = 0; i < image.palette->count; ++i) {
            const ilbm_colour& colour = image.palette->colours[i];
            shape.palette.push_back(KernelColor{colour.blue, colour.green, colour.red, 0});
        }
        // The sign is tested before the cast; -1 or an entry past the palette leaves the shape's
        // transparent index at its default.
        if (image.palette->transparent >= 0 &&
            uint32_t(image.palette->transparent) < image.palette->count)
            shape.transparentIndex = image.palette->transparent;
    } else {
        shape.bitsPerPixel = 24;
        // The format is tested before hasPartialAlpha, which would read past the pixels of an RGB
        // image. A single alpha of, say, 128 drops the alpha of the whole image.
        shape.alphaPerPixel =
            keepAlpha && image.format == ILBM_PIXELS_RGBA && !hasPartialAlpha(image);
        row.resize(size_t(image.width) * 3);
        alpha.resize(size_t(image.width));
    }
    if (!sink->begin(shape)) return false;
    const size_t bytes = ilbm_pixel_bytes(image.format);
    for (int32_t y = 0; y < image.height; ++y) {
        const auto* in = static_cast<const uint8_t*>(image.pixels) + size_t(y) * image.stride;
        if (image.format == ILBM_PIXELS_INDICES) {
            host::packIndices(in, image.width, shape.bitsPerPixel, row.data());
            if (!sink->writeRow(row.data(), nullptr)) return false;
            continue;
        }
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* pixel = in + size_t(x) * bytes;
            // The sink takes blue first: a pixel of red 10, green 20, blue 30 is stored as 30, 20,
            // 10.
            row[3 * size_t(x)] = pixel[2];
            row[3 * size_t(x) + 1] = pixel[1];
            row[3 * size_t(x) + 2] = pixel[0];
            alpha[size_t(x)] = bytes == 4 ? pixel[3] : 255;
        }
        if (!sink->writeRow(row.data(), shape.alphaPerPixel ? alpha.data() : nullptr)) return false;
    }
    return sink->finish();
}

}  // namespace

ImageSpool::~ImageSpool() {
    if (fd_ >= 0) ::close(fd_);
}

ilbm_status ImageSpool::write(const ilbm_image& image, bool keepAlpha, const std::string& name,
                              Failure* failure) {
    if (checkImage(image, name, failure) != ILBM_OK) return failure->status;
    fd_ = ::memfd_create("ilbm-image", MFD_CLOEXEC);
    // fclose closes the descriptor its stream owns, so the stream gets a duplicate and fd_ keeps
    // the memory file alive afterwards.
    const int streamFd = fd_ >= 0 ? ::dup(fd_) : -1;
    std::FILE* stream = streamFd >= 0 ? ::fdopen(streamFd, "wb") : nullptr;
    if (stream == nullptr) {
        // The reason is taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (streamFd >= 0) ::close(streamFd);
        return fail(failure, ILBM_ERROR_IO, name + ": cannot make a file of the pixels: " + reason);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    std::unique_ptr<host::ImageSink> sink = image.format == ILBM_PIXELS_INDICES
                                                ? host::makePngSink(stream)
                                                : host::makePnmSink(stream, host::FileKind::Pam);
    const bool written = writeRows(image, keepAlpha, sink.get());
    // The sentence is copied out because the sink is destroyed next, ahead of the stream it writes
    // to.
    const std::string why = sink->error();
    sink.reset();
    // Buffered bytes may reach the file only now, so a failed close counts as a failed write.
    const bool closed = std::fclose(stream) == 0;
    if (!written || !closed)
        return fail(failure, ILBM_ERROR_IO,
                    name + ": cannot make a file of the pixels: " +
                        (why.empty() ? std::string(std::strerror(errno)) : why));
    return ILBM_OK;
}

}  // namespace ilbmlib
