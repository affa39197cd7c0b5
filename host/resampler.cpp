#include "host/resampler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace host {

namespace {

using Context = std::unique_ptr<SwsContext, void (*)(SwsContext*)>;

// Each channel is resampled as a grey plane of its own: the library then changes no colour,
// only the size.
bool resamplePlane(SwsContext* context, const uint8_t* plane, int32_t width, int32_t height,
                   uint8_t* out, int32_t newWidth) {
    const uint8_t* const source[4] = {plane, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {width, 0, 0, 0};
    uint8_t* const target[4] = {out, nullptr, nullptr, nullptr};
    const int targetStride[4] = {newWidth, 0, 0, 0};
    return sws_scale(context, source, sourceStride, 0, height, target, targetStride) > 0;
}

}  // namespace

bool resamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t newWidth, int32_t newHeight, ResampleFilter filter,
                    std::vector<uint8_t>* out, std::string* error) {
    if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1 || channels < 1 || channels > 4) {
        *error = "cannot resample a picture of no pixels";
        return false;
    }
    const int flags = (filter == ResampleFilter::Smooth ? SWS_BICUBIC : SWS_POINT) |
                      SWS_ACCURATE_RND | SWS_BITEXACT;
    Context context(sws_getContext(width, height, AV_PIX_FMT_GRAY8, newWidth, newHeight,
                                   AV_PIX_FMT_GRAY8, flags, nullptr, nullptr, nullptr),
                    sws_freeContext);
    if (context == nullptr) {
        *error = "the resampler refuses " + std::to_string(width) + " x " + std::to_string(height) +
                 " to " + std::to_string(newWidth) + " x " + std::to_string(newHeight);
        return false;
    }
    const size_t count = size_t(width) * size_t(height);
    const size_t newCount = size_t(newWidth) * size_t(newHeight);
    const bool weighted = filter == ResampleFilter::Smooth && channels == 4;
    std::vector<uint8_t> plane(count), newPlanes(newCount * size_t(channels));
    for (int32_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* pixel = pixels + i * size_t(channels);
            plane[i] = weighted && c < 3 ? uint8_t((pixel[c] * pixel[3] + 127) / 255) : pixel[c];
        }
        if (!resamplePlane(context.get(), plane.data(), width, height,
                           newPlanes.data() + size_t(c) * newCount, newWidth)) {
            *error = "the resampler failed";
            return false;
        }
    }
    out->assign(newCount * size_t(channels), 0);
    for (size_t i = 0; i < newCount; ++i) {
        uint8_t* pixel = out->data() + i * size_t(channels);
        for (int32_t c = 0; c < channels; ++c) pixel[c] = newPlanes[size_t(c) * newCount + i];
        if (weighted) {
            const uint32_t alpha = pixel[3];
            for (int32_t c = 0; c < 3; ++c)
                pixel[c] = alpha == 0 ? 0
                                      : uint8_t(std::min<uint32_t>(
                                            255, (uint32_t(pixel[c]) * 255 + alpha / 2) / alpha));
        }
    }
    return true;
}

}  // namespace host
