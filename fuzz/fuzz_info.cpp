// fltInfo on any bytes; the body is in fuzz_entry.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzInfo(data, size), "fuzz_info");
    return 0;
}
