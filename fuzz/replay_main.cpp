// A plain runner for builds without libFuzzer: runs every input named on the command line
// (files, or folders of files) through the target it is linked with, once each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        std::error_code error;
        if (fs::is_directory(path, error)) {
            for (const auto& entry : fs::directory_iterator(path, error))
                if (entry.is_regular_file()) inputs.push_back(entry.path().string());
        } else if (!path.empty() && path.string()[0] != '-') {
            inputs.push_back(path.string());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const std::string& input : inputs) {
        const testfiles::Bytes bytes = testfiles::readFile(input);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
