// Copying the input and weighing its pixels.
#include "colour/picture.h"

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
    // The weights of each cell of colours once.
    MetricCache cache;
    picture.metrics.resize(count);
    for (size_t i = 0; i < count; ++i) picture.metrics[i] = cache.at(picture.pixels[i]);
    return picture;
}

}  // namespace ilbmcolour
