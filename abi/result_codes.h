// The one table of result codes used by every export, codec command and internal routine.
#pragma once
#include <cstdint>

using Result = int32_t;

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
    // A write failed or wrote fewer bytes than asked (full disk, I/O error).
    ERR_WRITE = -20,
    ERR_BAD_BITS_PER_PIXEL = -27,
    ERR_PACKED_DATA_SHORT = -37,
    // The file ends before its outer group, a chunk or the image data do.
    ERR_TRUNCATED = -38,
    // An IFF file whose structure is broken: a chunk reaching past its group, a page without
    // its bitmap header or image data.
    ERR_DAMAGED = -39,
    // A multi-page file to edit whose length is not its outer group's (bytes after the group,
    // or the group reaching past the file): no page is added or deleted, so nothing is lost.
    ERR_OUTER_GROUP_LENGTH = -40,
    ERR_NO_PAGES = -144,
    ERR_PAGE_OUT_OF_RANGE = -310,
    ERR_LAST_PAGE = -311,
};

// A page whose bit-plane count gives no well-defined pixels: -1000 - the count (0 to 255).
constexpr Result ERR_PLANE_COUNT_BASE = -1000;
// A page whose compression method is not known: -1300 - the method (0 to 255).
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

// Early return on any result other than SUCCESS.
#define FLT_TRY(expr)                                           \
    do {                                                        \
        const Result flt_try_result_ = (expr);                  \
        if (flt_try_result_ != SUCCESS) return flt_try_result_; \
    } while (0)
