/*
 * Scales a picture by splitting its interleaved samples into planes, running libswscale once over
 * the whole picture and interleaving the result again. Arguments are checked before any library
 * call, and *out is written only after the library has returned the full number of rows. The
 * context and both sets of planes free themselves on each return path.
 */
#include "host/resampler.h"

#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

using Context = std::unique_ptr<SwsContext, void (*)(SwsContext*)>;

// One plane of samples, or three (green, blue, red: the library's planar RGB order).
struct Planes {
    // data points into the samples of the same object, so a copied Planes would still point at the
    // original's buffers. Entries without a plane stay null.
    std::vector<uint8_t> samples[3];
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    int stride[4] = {0, 0, 0, 0};

    Planes(int32_t count, int32_t width, int32_t height) {
        for (int32_t p = 0; p < count; ++p) {
            samples[p].assign(size_t(width) * size_t(height), 0);
            data[p] = samples[p].data();
            stride[p] = width;
        }
    }
};

}  // namespace

bool resamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t newWidth, int32_t newHeight, ResampleFilter filter,
                    std::vector<uint8_t>* out, std::string* error) {
    if (channels != 1 && channels != 3) {
        *error = "the resampler takes 1 or 3 samples a pixel";
        return false;
    }
    // Checked before the sizes are cast to size_t, where a negative one would turn huge.
    if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1) {
        *error = "the resampler takes pictures of at least 1 x 1 pixels";
        return false;
    }
    // Planar RGB keeps the colours out of the library's luma and chroma conversion, so each
    // component is filtered on its own.
    const AVPixelFormat format = channels == 1 ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_GBRP;
    // Point sampling only repeats values that exist, which indices need: a blend of indices 2 and
    // 4 would give 3, an unrelated colour. The other two flags ask for accurate rounding and for
    // output that does not depend on the processor.
    const int flags = (filter == ResampleFilter::Smooth ? SWS_BICUBIC : SWS_POINT) |
                      SWS_ACCURATE_RND | SWS_BITEXACT;
    const Context context(sws_getContext(width, height, format, newWidth, newHeight, format, flags,
                                         nullptr, nullptr, nullptr),
                          sws_freeContext);
    if (context == nullptr) {
        *error = "the resampler cannot take a picture of " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels to " + std::to_string(newWidth) + " x " +
                 std::to_string(newHeight);
        return false;
    }
    try {
        // Interleaved samples to planes: red, green, blue into planes 2, 0, 1.
        static const int planeOf[3] = {2, 0, 1};
        // An RGB pixel 10, 20, 30 puts 20 in plane 0, 30 in plane 1 and 10 in plane 2; a single
        // channel uses plane 0.
        Planes from(channels, width, height), to(channels, newWidth, newHeight);
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i)
            for (int32_t c = 0; c < channels; ++c)
                from.samples[channels == 1 ? 0 : planeOf[c]][i] =
                    pixels[i * size_t(channels) + size_t(c)];
        // The picture goes in as one slice starting at row 0, so this one call has to give back
        // newHeight rows.
        const int rows =
            sws_scale(context.get(), from.data, from.stride, 0, height, to.data, to.stride);
        if (rows != newHeight) {
            *error = "the resampler gave " + std::to_string(rows) + " rows of " +
                     std::to_string(newHeight);
            return false;
        }
        const size_t newCount = size_t(newWidth) * size_t(newHeight);
        out->assign(newCount * size_t(channels), 0);
        for (size_t i = 0; i < newCount; ++i)
            for (int32_t c = 0; c < channels; ++c)
                (*out)[i * size_t(channels) + size_t(c)] =
                    to.samples[channels == 1 ? 0 : planeOf[c]][i];
    } catch (const std::bad_alloc&) {
        *error = "out of memory resampling the picture";
        return false;
    }
    return true;
}

}  // namespace host
