/*
 * Picks the writer for a file kind and hands it the caller's stream.
 */
#include "host/formats/image_sink.h"

namespace host {

std::unique_ptr<ImageSink> makeImageSink(FileKind kind, std::FILE* stream) {
    switch (kind) {
        case FileKind::Png:
            return makePngSink(stream);
        case FileKind::Gif:
            return makeGifSink(stream);
        case FileKind::Pbm:
        case FileKind::Pgm:
        case FileKind::Ppm:
        case FileKind::Pam:
            return makePnmSink(stream, kind);
        // These kinds have no writer: they give null, which callers must check before begin().
        case FileKind::Pnm:
        case FileKind::Ilbm:
        case FileKind::Unknown:
            break;
    }
    return nullptr;
}

}  // namespace host
