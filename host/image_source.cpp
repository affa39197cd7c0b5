#include "host/image_source.h"

namespace host {

std::unique_ptr<ImageSource> makeImageSource(FileKind kind, std::FILE* stream) {
    switch (kind) {
        case FileKind::Png:
            return makePngSource(stream);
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
