// Copying the input and weighing its pixels.
#include "colour/picture.h"

#include <algorithm>

namespace ilbmcolour {

Picture pictureOf(const ImageView& image) {
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    const size_t count = size_t(image.width) * size_t(image.height);
    picture.pixels.resize(count);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = image.pixels + std::ptrdiff_t(y) * image.stride;
        Rgb* out = picture.pixels.data() + size_t(y) * size_t(image.width);
        for (int32_t x = 0; x < image.width; ++x)
            out[x] = Rgb{in[3 * x], in[3 * x + 1], in[3 * x + 2]};
    }
    // The weights of each distinct colour once, in the order of the colours' keys.
    std::vector<uint32_t> keys(count);
    for (size_t i = 0; i < count; ++i) {
        const Rgb c = picture.pixels[i];
        keys[i] = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    std::vector<uint32_t> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<LocalMetric> weights(distinct.size());
    for (size_t i = 0; i < distinct.size(); ++i) {
        const uint32_t k = distinct[i];
        weights[i] = metricAt(Rgb{uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)});
    }
    picture.metrics.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at =
            size_t(std::lower_bound(distinct.begin(), distinct.end(), keys[i]) - distinct.begin());
        picture.metrics[i] = weights[at];
    }
    return picture;
}

}  // namespace ilbmcolour
