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
    ERR_NO_PAGES = -144,
    ERR_PAGE_OUT_OF_RANGE = -310,
    ERR_LAST_PAGE = -311,
};

// Early return on any result other than SUCCESS.
#define FLT_TRY(expr)                         \
    do {                                      \
        const Result flt_try_result_ = (expr); \
        if (flt_try_result_ != SUCCESS)       \
            return flt_try_result_;           \
    } while (0)
