// The tool's GIF reader on any bytes: the first frame, and the frame (1 to 3) that the last
// byte chooses, drawn over the frames before it; the body is in source_probe.h.
#include <cstddef>
#include <cstdint>

#include "fuzz/source_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::abortOnFinding(fuzzing::fuzzSource(host::FileKind::Gif, data, size),
                            "fuzz_gif_source");
    if (size > 0)
        fuzzing::abortOnFinding(
            fuzzing::fuzzSource(host::FileKind::Gif, data, size, 1u + data[size - 1] % 3u),
            "fuzz_gif_source");
    return 0;
}
