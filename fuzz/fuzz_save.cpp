// fltSave of a new file with fuzzer-chosen geometry, callbacks and rows; the body is in
// fuzz_entry.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzSave(data, size), "fuzz_save");
    return 0;
}
