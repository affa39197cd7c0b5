// Checked file access for the writers: every write and every seek they depend on goes through
// these, so a full disk or a failing device ends the operation instead of passing unnoticed.
#pragma once
#include <cstdint>

#include "filter/result_codes.h"
#include "kernel/kernel_api.h"

// Writes `count` bytes at the current position; a failed or short write is ERR_WRITE.
// A count of 0 writes nothing (the kernel would take it as "end the file here").
[[nodiscard]] inline Result writeBytes(int32_t file, const void* data, int32_t count) {
    if (count <= 0) return SUCCESS;
    return kernelWrite(file, data, count) == count ? SUCCESS : ERR_WRITE;
}

// Moves the file position; *position (optional) gets the new position.
[[nodiscard]] inline Result seekFile(int32_t file, int32_t offset, int32_t origin,
                                     int32_t* position = nullptr) {
    const int32_t at = kernelSeek(file, offset, origin);
    if (at < 0) return ERR_SEEK;
    if (position != nullptr) *position = at;
    return SUCCESS;
}

[[nodiscard]] inline Result currentPosition(int32_t file, int32_t* position) {
    return seekFile(file, 0, KERNEL_SEEK_CUR, position);
}

// Ends the file at `length` (a zero-byte write there).
[[nodiscard]] inline Result truncateFile(int32_t file, int32_t length) {
    FLT_TRY(seekFile(file, length, KERNEL_SEEK_SET));
    return kernelWrite(file, "", 0) == 0 ? SUCCESS : ERR_WRITE;
}
