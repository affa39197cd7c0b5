#include "container/exact_io.h"

#include <cstdint>

#include "kernel/kernel_api.h"

Result seekTo(int32_t file, int64_t position) {
    if (position < 0 || position > INT32_MAX) return ERR_SEEK;
    return kernelSeek(file, int32_t(position), KERNEL_SEEK_SET) == position ? SUCCESS : ERR_SEEK;
}

Result fileLength(int32_t file, int32_t* length) {
    const int32_t end = kernelSeek(file, 0, KERNEL_SEEK_END);
    if (end < 0) return ERR_SEEK;
    *length = end;
    return SUCCESS;
}

Result readExactly(int32_t file, void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t got = kernelRead(file, bytes + done, count - done);
        if (got <= 0 || got > count - done) return ERR_READ;
        done += got;
    }
    return SUCCESS;
}

Result writeExactly(int32_t file, const void* buffer, int32_t count, int32_t* written) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    Result result = SUCCESS;
    while (done < count) {
        const int32_t put = kernelWrite(file, bytes + done, count - done);
        if (put <= 0 || put > count - done) {
            result = ERR_WRITE;
            break;
        }
        done += put;
    }
    if (written) *written = done;
    return result;
}

Result cutFileAt(int32_t file, int64_t position) {
    FLT_TRY(seekTo(file, position));
    const uint8_t none = 0;
    return kernelWrite(file, &none, 0) == 0 ? SUCCESS : ERR_WRITE;
}
