// What the tool's callbacks share: how they find their call's own state, and the value they
// return to stop the module.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/kernel_api.h"

namespace host {

// Returned by the tool's callbacks to stop a load or save; the module hands it back
// unchanged, and the call's state then holds the sentence that says why.
constexpr int32_t HOST_STOPPED = -1000;

// The 32-bit values of the records cannot carry a 64-bit pointer, so every call keeps its
// KernelBitmap inside a session record and the callbacks find the session from the bitmap.
template <typename Job>
struct CallSession {
    KernelBitmap bitmap;
    Job* job;

    static Job& of(KernelBitmap* bitmap) {
        auto* session = reinterpret_cast<CallSession*>(reinterpret_cast<char*>(bitmap) -
                                                       offsetof(CallSession, bitmap));
        return *session->job;
    }
};

}  // namespace host
