// The caller's pixels as an image file the tool's writer reads: a palette PNG for indices, a
// PAM (RGB, or RGB_ALPHA) for colours, written by the tool's own image writers into an
// anonymous file of the process, which the writer then reads (once to plan the colours where
// it needs to, once for the rows) as it reads any image file.
#pragma once
#include <string>

#include "lib/call_guard.h"

namespace ilbmlib {

class ImageSpool {
public:
    ImageSpool() = default;
    ~ImageSpool();
    ImageSpool(const ImageSpool&) = delete;
    ImageSpool& operator=(const ImageSpool&) = delete;

    // Checks the image and writes it; `name` is what sentences call it ("page 2"). Alpha is
    // written only where `keepAlpha` is set and the image's alpha is 0 or 255 everywhere (a
    // page keeps one transparent colour at most), so that the writer has none to drop.
    ilbm_status write(const ilbm_image& image, bool keepAlpha, const std::string& name,
                      Failure* failure);
    // The file's name, for the tool's pieces.
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace ilbmlib
