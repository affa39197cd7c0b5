// Pictures of 8-bit samples drawn at another size, through libswscale: smoothly (bicubic) for
// colours, or each new pixel taking the sample nearest it, for palette indices. Shared by the
// conversions that change a picture's size (--square, --fit).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class ResampleFilter { Smooth, Nearest };

// Resamples `pixels`, `width` x `height` pixels of `channels` interleaved 8-bit samples each
// (1: grey or indices, 3: RGB, 4: RGBA, alpha last), rows `width * channels` bytes apart, into
// `out` at `newWidth` x `newHeight`. Smooth RGBA is resampled with its colours weighted by
// their alpha, so transparent pixels lend no colour to their neighbours. False, with `error`
// set, when the library cannot do it (out of memory, a size it refuses).
bool resamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t newWidth, int32_t newHeight, ResampleFilter filter,
                    std::vector<uint8_t>* out, std::string* error);

}  // namespace host
