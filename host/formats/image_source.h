// Readers of image files that hand rows over one at a time, as the module asks for them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/file_kind.h"
#include "host/formats/image_shape.h"
#include "kernel/kernel_api.h"

namespace host {

// The memory a reader may hold for an image's pixels unless told otherwise: 256 MiB.
constexpr uint64_t DEFAULT_MEMORY_BUDGET = uint64_t(256) << 20;

struct SourceShape {
    int32_t width = 0;
    int32_t height = 0;
    // Rows of one palette index per byte when true, else of three bytes per pixel:
    // blue, green, red.
    bool indexed = false;
    std::vector<KernelColor> palette;  // the image's own palette when indexed
    // Set by the caller before readHeader: the most memory the reader may hold for the image's
    // pixels. An image that would need more is refused by its header.
    uint64_t memoryBudget = DEFAULT_MEMORY_BUDGET;
    // Set by the caller before readHeader: the image to read of a file that holds many (the
    // frames of a GIF), 0 for the first.
    uint32_t frame = 0;
    // Transparency, as far as a single colour stands for it: the palette index or the colour
    // (0xRRGGBB) that is transparent, -1 when none; `alphaDropped` when the image has alpha no
    // single colour stands for, which a page does not keep.
    int32_t transparentIndex = -1;
    int64_t transparentRgb = -1;
    bool alphaDropped = false;
    // What the image carries beside its pixels, for the page to keep: the pixel aspect and
    // resolution (PNG's pHYs) and the texts of the four keys a page has chunks for (PNG text
    // chunks, netpbm and GIF comments as "Comment"), each in the encoding chunk_text.h gives it.
    PictureNotes notes;
    // Sentences on what of it is not kept (text cut, dropped or repaired), for the error stream.
    std::vector<std::string> notices;

    size_t rowBytes() const { return size_t(width) * (indexed ? 1u : 3u); }
};

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Reads the header. False on failure, with error() saying why.
    virtual bool readHeader(SourceShape* shape) = 0;
    // Reads the next row, top row first, in the layout SourceShape describes.
    virtual bool readRow(uint8_t* row) = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// Readers of an open stream, which stays the caller's. Alpha channels are dropped (a single
// transparent colour is told in the shape), samples of more than 8 bits are reduced to 8,
// grey images are read as RGB.
std::unique_ptr<ImageSource> makePngSource(std::FILE* stream);
std::unique_ptr<ImageSource> makePnmSource(std::FILE* stream);
// GIF: a frame as it shows, over the frames before it (see gif_source.cpp).
std::unique_ptr<ImageSource> makeGifSource(std::FILE* stream);
// The frames of the GIF file `path`; 0 when it cannot be read.
uint32_t gifFrameCount(const std::string& path);
// The reader for `kind` (PNG, GIF, PPM or PAM); null for any other kind.
std::unique_ptr<ImageSource> makeImageSource(FileKind kind, std::FILE* stream);

// What the readers learn of an alpha channel in one reading before the one that delivers rows:
// whether it is 0 or full everywhere, and the colours of the opaque pixels, from which a colour
// none of them has (the key) is taken for the transparent ones.
class AlphaSurvey {
public:
    // One pixel: its colour (0xRRGGBB) and its alpha scaled to 0 to 255.
    void add(uint32_t rgb, uint8_t alpha) {
        if (alpha == 0) {
            clear_ = true;
        } else if (alpha != 255) {
            partial_ = true;
        } else {
            if (used_.empty()) used_.assign(size_t(1) << 18, 0);
            used_[rgb >> 6] |= uint64_t(1) << (rgb & 63);
        }
    }
    bool partial() const { return partial_; }
    // The key, when some pixels are transparent and none partly; -1 otherwise.
    int64_t key() const;

private:
    std::vector<uint64_t> used_;  // a bit per colour: 2 MiB
    bool clear_ = false, partial_ = false;
};

// The largest width or height the readers accept.
constexpr int32_t SOURCE_DIMENSION_LIMIT = 1 << 20;

}  // namespace host
