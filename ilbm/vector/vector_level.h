// The instruction sets the row kernels may use, found out from the processor for each call.
#pragma once
#include <cstdint>

// Ordered: each level includes the ones below it. A zero-filled workspace means scalar code.
enum VectorLevel : int32_t {
    VECTOR_SCALAR = 0,  // portable code only
    VECTOR_SSE2 = 1,
    VECTOR_SSSE3 = 2,  // SSE2 and SSSE3 (pshufb)
    VECTOR_AVX2 = 3,   // everything below, AVX2, and an operating system that keeps ymm state
    VECTOR_HIGHEST = VECTOR_AVX2,
};

// The highest level that this build has kernels for and that the processor supports. Asks the
// processor each time (a few cpuid instructions, no cached answer): a load or a save calls it
// once, as it sets up its rows.
VectorLevel detectVectorLevel();
