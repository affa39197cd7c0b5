// Pictures of 8-bit samples drawn at another size, through libswscale: smoothly (bicubic) for
// colours, or each new pixel taking the sample nearest it, for palette indices. Used where a
// conversion changes a picture's size (--fit).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class ResampleFilter { Smooth, Nearest };

// Resamples `pixels`, `width` x `height` pixels of `channels` interleaved 8-bit samples each
// (1: grey or indices, 3: RGB), rows `width * channels` bytes apart, into `out` at `newWidth` x
// `newHeight`, rows packed the same way. The library is asked for its bit-exact paths, so the
// same picture gives the same samples on every machine. False, with `error` set, when the
// library cannot do it (out of memory, a size it refuses) or `channels` is neither 1 nor 3.
bool resamplePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t newWidth, int32_t newHeight, ResampleFilter filter,
                    std::vector<uint8_t>* out, std::string* error);

}  // namespace host
