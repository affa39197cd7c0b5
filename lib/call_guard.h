// How every exported function of the library meets its caller: a failure is a status and a
// sentence, never an exception; whatever a call throws (memory running out among them) is
// caught here, at the boundary.
#pragma once
#include <new>
#include <string>

#include "lib/include/ilbm.h"

namespace ilbmlib {

// A failure on its way out of the library.
struct Failure {
    ilbm_status status = ILBM_OK;
    std::string message;
};

inline ilbm_status fail(Failure* failure, ilbm_status status, std::string message) {
    failure->status = status;
    failure->message = std::move(message);
    return status;
}

// Copies a failure into the caller's ilbm_error (which may be null).
void reportTo(ilbm_error* error, const Failure& failure);

// Runs `body` (which returns an ilbm_status and fills *failure when it fails), turning an
// exception into a failure.
template <typename Body>
ilbm_status guarded(Failure* failure, Body body) {
    try {
        const ilbm_status status = body();
        if (status == ILBM_OK) failure->message.clear();
        failure->status = status;
        return status;
    } catch (const std::bad_alloc&) {
        return fail(failure, ILBM_ERROR_MEMORY, "memory ran out");
    } catch (...) {
        return fail(failure, ILBM_ERROR_INTERNAL, "internal error: an unexpected exception");
    }
}

}  // namespace ilbmlib
