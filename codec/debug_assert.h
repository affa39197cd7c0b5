// Debug-build assertions for the invariants the module's code relies on: facts that hold by
// construction (a table index within its table, a block within its buffer), never checks of
// what a file or a host hands over, which are answered with a result code instead.
//
// ILBM_ASSERT(condition) is checked in builds without NDEBUG and in builds configured with
// -DILBM_ASSERTIONS=ON (which defines ILBM_ASSERTIONS); a condition that does not hold names
// itself and its place on standard error and aborts the process. Elsewhere, in the release
// builds, the condition is not evaluated and costs nothing. Facts known at compile time are
// static_asserts beside the code instead.
#pragma once

#if defined(ILBM_ASSERTIONS) || !defined(NDEBUG)
#include <cstdio>
#include <cstdlib>

namespace ilbm_debug {

[[noreturn]] inline void assertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ilbm_debug

#define ILBM_ASSERT(condition)          \
    ((condition) ? static_cast<void>(0) \
                 : ::ilbm_debug::assertionFailed(#condition, __FILE__, __LINE__))
#else
// Not evaluated; sizeof keeps the names of the condition in use.
#define ILBM_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
