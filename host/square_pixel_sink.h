// --square: a page drawn again so that its pixels are square, by the pixel aspect its bitmap
// header records, before it reaches the image writer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/formats/image_sink.h"

namespace host {

// A writer that hands `inner` the picture resampled so that its pixels are square (by the
// aspect in the shape's notes): colour-mapped pages stay colour-mapped, each pixel taking the
// index nearest it, when `keepIndices`; else they become RGB (RGBA with transparency),
// smoothly resampled. The whole picture is held until its last row.
std::unique_ptr<ImageSink> makeSquarePixelSink(std::unique_ptr<ImageSink> inner, bool keepIndices);

// The size a picture of `width` x `height` with pixels of `xAspect`:`yAspect` (width:height)
// takes with square pixels: the side along which the pixels are longer grows (a 320 x 256
// page of 10:11 pixels becomes 320 x 282). False, with a reason, when the aspect has a 0 or
// is more than 4:1 either way, or the new size passes 64000 pixels on a side.
bool squarePixelSize(int32_t width, int32_t height, int32_t xAspect, int32_t yAspect,
                     int32_t* newWidth, int32_t* newHeight, std::string* reason);

}  // namespace host
