// Writers of image files that take rows one at a time, as the module delivers them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/formats/file_kind.h"
#include "host/formats/image_shape.h"

namespace host {

class ImageSink {
public:
    virtual ~ImageSink() = default;
    // Writes the file header. False on failure, with error() saying why.
    virtual bool begin(const ImageShape& shape) = 0;
    // Writes the next row, in the module's layout for the shape (image_shape.h), with its
    // alphas when the shape has an alpha per pixel (else null). Writers that cannot carry
    // transparency leave it out.
    virtual bool writeRow(const uint8_t* row, const uint8_t* alpha) = 0;
    // Completes the file after the last row.
    virtual bool finish() = 0;
    const std::string& error() const { return error_; }
    // What the writer left out or changed that the user should hear of (said on the error
    // stream after the file is complete).
    const std::vector<std::string>& notices() const { return notices_; }

protected:
    // For a shape whose rows are in neither of the module's two layouts.
    bool refuseLayout(const ImageShape& shape) {
        error_ = "pixels of " + std::to_string(shape.bitsPerPixel) +
                 " bits cannot be written (1 to 8 or 24 bits per pixel can)";
        return false;
    }

    std::string error_;
    std::vector<std::string> notices_;
};

// Writers onto an open stream, which stays the caller's.
std::unique_ptr<ImageSink> makePngSink(std::FILE* stream);
// An animated GIF that cycles the page's colours (a still page: one frame).
std::unique_ptr<ImageSink> makeGifSink(std::FILE* stream);
// `kind` is Pbm, Pgm, Ppm or Pam.
std::unique_ptr<ImageSink> makePnmSink(std::FILE* stream, FileKind kind);
// The writer for `kind` (PNG, GIF or a netpbm kind other than Pnm); null for any other kind.
std::unique_ptr<ImageSink> makeImageSink(FileKind kind, std::FILE* stream);
// A writer of nothing that finds which netpbm kind holds the pixels it is given: Pbm when every
// pixel is black or white, Pgm when every pixel is grey, else Ppm. *chosen is set by finish().
std::unique_ptr<ImageSink> makePnmKindSurvey(FileKind* chosen);

}  // namespace host
