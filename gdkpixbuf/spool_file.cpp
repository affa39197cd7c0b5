// The loader's kernel file services. The loader opens no file by name and writes none: its
// only files are spool handles, numbered by their slot in a small table.
#include "gdkpixbuf/spool_file.h"

#include <mutex>

#include "iff/byte_order.h"
#include "iff/iff_layout.h"
#include "kernel/kernel_api.h"

namespace {

constexpr int32_t MAX_SPOOL_FILES = 256;  // loads at the same time, in one process

struct SpoolTable {
    std::mutex lock;
    SpoolFile* files[MAX_SPOOL_FILES] = {};
};

SpoolTable& table() {
    static SpoolTable instance;
    return instance;
}

SpoolFile* fileOf(KernelFile handle) {
    if (handle < 0 || handle >= MAX_SPOOL_FILES) return nullptr;
    SpoolTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.files[handle];
}

int32_t starve(SpoolFile* file, int64_t need) {
    file->starved = true;
    file->need = need;
    return -1;
}

// The length the outer group's header gives, or -1 while its size field has not arrived.
int64_t declaredLength(const ByteSpool& spool) {
    if (!spool.holds(HEADER_SIZE_OFFSET, 4)) return -1;
    uint8_t size[4];
    spool.copyOut(HEADER_SIZE_OFFSET, size, sizeof size);
    const int64_t declared = readBE32(size);
    return CHUNK_HEADER_LENGTH + declared + (declared & 1);
}

// The stream's length as far as an answer may rely on it: the real one at the end, the
// declared one before (noted as assumed); -1 (the handle starved) while neither can be given.
int64_t lengthForAnswer(SpoolFile* file) {
    const ByteSpool& spool = *file->spool;
    if (spool.complete()) return spool.length();
    const int64_t declared = declaredLength(spool);
    if (declared < 0) return starve(file, HEADER_SIZE_OFFSET + 4);
    // More bytes than declared have come already: only the end tells the length.
    if (declared < spool.length()) return starve(file, SpoolFile::WHOLE_STREAM);
    file->assumedLength = declared;
    return declared;
}

int32_t readSpool(SpoolFile* file, uint8_t* buffer, int32_t count) {
    const ByteSpool& spool = *file->spool;
    const int64_t start = file->position;
    int64_t end = start + count;
    if (end > spool.length() || spool.complete()) {
        // The answer depends on where the stream ends.
        const int64_t length = lengthForAnswer(file);
        if (length < 0) return -1;
        if (end > length) end = length < start ? start : length;
        if (end > spool.length()) return starve(file, end);
    }
    if (!spool.holds(start, end - start)) return -1;
    if (start < file->lowestRead) file->lowestRead = start;
    spool.copyOut(start, buffer, size_t(end - start));
    file->position = end;
    return int32_t(end - start);
}

}  // namespace

KernelFile openSpoolFile(SpoolFile* file) {
    SpoolTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    for (int32_t handle = 0; handle < MAX_SPOOL_FILES; ++handle) {
        if (t.files[handle] == nullptr) {
            t.files[handle] = file;
            return handle;
        }
    }
    return -1;
}

void rewindSpoolFile(SpoolFile* file, int64_t position) {
    file->starved = false;
    file->need = 0;
    file->position = position;
}

extern "C" {

KERNEL_API KernelFile FLT_CALL kernelOpen(const char* /*name*/, int32_t /*flags*/,
                                          int32_t /*permission*/) {
    return -1;
}

KERNEL_API int32_t FLT_CALL kernelClose(KernelFile handle) {
    if (handle < 0 || handle >= MAX_SPOOL_FILES) return -1;
    SpoolTable& t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.files[handle] == nullptr) return -1;
    t.files[handle] = nullptr;
    return 0;
}

KERNEL_API int32_t FLT_CALL kernelRead(KernelFile handle, void* buffer, int32_t count) {
    SpoolFile* file = fileOf(handle);
    if (file == nullptr || file->starved || count < 0 || (count > 0 && buffer == nullptr))
        return -1;
    if (count == 0) return 0;
    return readSpool(file, static_cast<uint8_t*>(buffer), count);
}

KERNEL_API int32_t FLT_CALL kernelWrite(KernelFile /*handle*/, const void* /*buffer*/,
                                        int32_t /*count*/) {
    return -1;
}

KERNEL_API int32_t FLT_CALL kernelSeek(KernelFile handle, int32_t offset, int32_t origin) {
    SpoolFile* file = fileOf(handle);
    if (file == nullptr || file->starved) return -1;
    int64_t base;
    switch (origin) {
        case KERNEL_SEEK_SET:
            base = 0;
            break;
        case KERNEL_SEEK_CUR:
            base = file->position;
            break;
        case KERNEL_SEEK_END:
            base = lengthForAnswer(file);
            if (base < 0) return -1;
            break;
        default:
            return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    file->position = target;
    return int32_t(target);
}
}
