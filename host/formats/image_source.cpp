/*
 * Picks the reader for a file kind, and finds a colour no opaque pixel uses to stand for
 * transparency.
 */
#include "host/formats/image_source.h"

namespace host {

int64_t AlphaSurvey::key() const {
    if (!clear_ || partial_) return -1;
    // The lowest free colour wins: with 0 and 1 used, 2. An empty used_ means no opaque pixel was
    // added, so 0.
    for (uint32_t rgb = 0; rgb <= 0xFFFFFFu; ++rgb)
        if (used_.empty() || ((used_[rgb >> 6] >> (rgb & 63)) & 1u) == 0) return rgb;
    return -1;
}

std::unique_ptr<ImageSource> makeImageSource(FileKind kind, std::FILE* stream) {
    switch (kind) {
        case FileKind::Png:
            return makePngSource(stream);
        case FileKind::Gif:
            return makeGifSource(stream);
        case FileKind::Pbm:
        case FileKind::Pgm:
        case FileKind::Ppm:
        case FileKind::Pnm:
        case FileKind::Pam:
            return makePnmSource(stream);
        case FileKind::Ilbm:
        case FileKind::Unknown:
            break;
    }
    return nullptr;
}

}  // namespace host
