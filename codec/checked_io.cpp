#include "codec/checked_io.h"

#include "codec/debug_assert.h"
#include "abi/kernel_imports.h"

int32_t openFile(const char* name, int32_t flags, int32_t permission) {
    return kernelOpen(name, flags, permission);
}

bool closeFile(int32_t file) { return kernelClose(file) == 0; }

Result seekTo(int32_t file, int64_t position) {
    if (position < 0 || position > INT32_MAX) return ERR_SEEK;
    return kernelSeek(file, int32_t(position), KERNEL_SEEK_SET) == position ? SUCCESS : ERR_SEEK;
}

Result seekFile(int32_t file, int32_t offset, int32_t origin, int32_t* position) {
    const int32_t at = kernelSeek(file, offset, origin);
    if (at < 0) return ERR_SEEK;
    if (position != nullptr) *position = at;
    return SUCCESS;
}

Result currentPosition(int32_t file, int32_t* position) {
    return seekFile(file, 0, KERNEL_SEEK_CUR, position);
}

Result fileLength(int32_t file, int32_t* length) {
    return seekFile(file, 0, KERNEL_SEEK_END, length);
}

Result readExactly(int32_t file, void* buffer, int32_t count) {
    ILBM_ASSERT(count >= 0);
    if (count <= 0) return SUCCESS;
    return kernelRead(file, buffer, count) == count ? SUCCESS : ERR_READ;
}

Result readUpTo(int32_t file, void* buffer, int32_t count, int32_t* got) {
    ILBM_ASSERT(count >= 0);
    *got = kernelRead(file, buffer, count);
    return *got < 0 ? ERR_READ : SUCCESS;
}

Result writeExactly(int32_t file, const void* buffer, int32_t count, int32_t* written) {
    ILBM_ASSERT(count >= 0);
    if (count <= 0) {
        if (written) *written = 0;
        return SUCCESS;
    }
    const int32_t put = kernelWrite(file, buffer, count);
    if (written) *written = put > 0 && put <= count ? put : 0;
    return put == count ? SUCCESS : ERR_WRITE;
}

Result cutFileAt(int32_t file, int64_t position) {
    FLT_TRY(seekTo(file, position));
    const uint8_t none = 0;
    return kernelWrite(file, &none, 0) == 0 ? SUCCESS : ERR_WRITE;
}
