// The tool's PNG reader on any bytes; the body is in source_probe.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/source_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzSource(host::FileKind::Png, data, size),
                            "fuzz_png_source");
    return 0;
}
