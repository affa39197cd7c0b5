// Page edits (append, insert, replace, delete) of fuzzer-chosen multi-page files; the body is in
// fuzz_entry.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzPageEdit(data, size), "fuzz_page_edit");
    return 0;
}
