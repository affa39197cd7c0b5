// Result codes. Every export returns a code of the host's table (the first list): SUCCESS, a
// failure the host knows, or a host callback's own value, unchanged. The module's exact reason
// for a failure, one of the host's codes or one of the finer reasons below, is reported beside
// that code by fltCallWithReason (abi/flt_exports.h); inside the module every routine returns
// exact reasons, and the exports turn them into the host's codes as they return.
#pragma once
#include <cstdint>

using Result = int32_t;

// The host's table.
enum : Result {
    SUCCESS = 1,
    ERR_NO_MEMORY = -1,
    ERR_BUFFER_MEMORY = -3,
    ERR_SEEK = -4,
    ERR_READ = -7,
    ERR_NO_FILE_NAME = -8,
    ERR_BAD_FORMAT = -9,
    ERR_OPEN_FOR_READ = -10,
    ERR_TOO_LARGE = -11,
    ERR_OPEN_FOR_WRITE = -14,
    ERR_UNEXPECTED_EOF = -15,
    ERR_UNSUPPORTED = -16,
    ERR_BAD_BITS_PER_PIXEL = -27,
    ERR_PACKED_DATA_SHORT = -37,
    ERR_NO_PAGES = -144,
    ERR_PAGE_OUT_OF_RANGE = -310,
    ERR_LAST_PAGE = -311,
};

// Exact reasons beyond the host's table, each with the host's code the exports answer it with.
// A write failed or wrote fewer bytes than asked (full disk, I/O error). Host's code:
// ERR_OPEN_FOR_WRITE, the file cannot be written.
constexpr Result ERR_WRITE = -20;
// The file ends before its outer group, a chunk or the image data do. Host's code: ERR_READ.
constexpr Result ERR_TRUNCATED = -38;
// An IFF file whose structure is broken: a chunk reaching past its group, a page without its
// bitmap header or image data. Host's code: ERR_BAD_FORMAT.
constexpr Result ERR_DAMAGED = -39;
// A multi-page file to edit whose length is not its outer group's (bytes after the group, or
// the group reaching past the file): no page is added or deleted, so nothing is lost. Host's
// code: ERR_BAD_FORMAT.
constexpr Result ERR_OUTER_GROUP_LENGTH = -40;

// A page whose bit-plane count gives no well-defined pixels: -1000 - the count (0 to 255).
// Host's code: ERR_UNSUPPORTED.
constexpr Result ERR_PLANE_COUNT_BASE = -1000;
// A page whose compression method is not known: -1300 - the method (0 to 255). Host's code:
// ERR_UNSUPPORTED.
constexpr Result ERR_COMPRESSION_BASE = -1300;
constexpr Result planeCountRefusal(int32_t planes) { return ERR_PLANE_COUNT_BASE - planes; }
constexpr Result compressionRefusal(int32_t method) { return ERR_COMPRESSION_BASE - method; }
// The plane count or method a refusal names, or -1 when it is no such refusal.
constexpr int32_t refusedPlaneCount(Result result) {
    return result <= ERR_PLANE_COUNT_BASE && result >= ERR_PLANE_COUNT_BASE - 255
               ? ERR_PLANE_COUNT_BASE - result
               : -1;
}
constexpr int32_t refusedCompression(Result result) {
    return result <= ERR_COMPRESSION_BASE && result >= ERR_COMPRESSION_BASE - 255
               ? ERR_COMPRESSION_BASE - result
               : -1;
}

// Whether a code is one of the host's table.
constexpr bool isHostCode(Result result) {
    switch (result) {
        case SUCCESS:
        case ERR_NO_MEMORY:
        case ERR_BUFFER_MEMORY:
        case ERR_SEEK:
        case ERR_READ:
        case ERR_NO_FILE_NAME:
        case ERR_BAD_FORMAT:
        case ERR_OPEN_FOR_READ:
        case ERR_TOO_LARGE:
        case ERR_OPEN_FOR_WRITE:
        case ERR_UNEXPECTED_EOF:
        case ERR_UNSUPPORTED:
        case ERR_BAD_BITS_PER_PIXEL:
        case ERR_PACKED_DATA_SHORT:
        case ERR_NO_PAGES:
        case ERR_PAGE_OUT_OF_RANGE:
        case ERR_LAST_PAGE:
            return true;
        default:
            return false;
    }
}

// The host's code for an exact reason of the module (not for a callback's value, which the
// exports return unchanged).
constexpr Result hostCodeFor(Result reason) {
    if (isHostCode(reason)) return reason;
    if (refusedPlaneCount(reason) >= 0 || refusedCompression(reason) >= 0) return ERR_UNSUPPORTED;
    switch (reason) {
        case ERR_WRITE:
            return ERR_OPEN_FOR_WRITE;
        case ERR_TRUNCATED:
            return ERR_READ;
        default:  // ERR_DAMAGED, ERR_OUTER_GROUP_LENGTH
            return ERR_BAD_FORMAT;
    }
}

// Early return on any result other than SUCCESS.
#define FLT_TRY(expr)                                           \
    do {                                                        \
        const Result flt_try_result_ = (expr);                  \
        if (flt_try_result_ != SUCCESS) return flt_try_result_; \
    } while (0)
