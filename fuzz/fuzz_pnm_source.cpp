// The tool's netpbm reader (PBM, PGM, PPM, PAM, plain or raw) on any bytes; the body is in
// source_probe.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/source_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzSource(host::FileKind::Pnm, data, size),
                            "fuzz_pnm_source");
    return 0;
}
