// Every input the fuzzers ever broke the module with (fuzz/regressions/<target>/) and every seed
// (fuzz/corpus/<target>/), run through the same target bodies as the fuzzers: each must keep
// every invariant the targets check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "tests/support/kernel_guard.h"
#include "tests/support/test_files.h"

namespace {

struct Target {
    const char* name;
    fuzzing::Findings (*run)(const uint8_t*, size_t);
};

const Target targets[] = {
    {"fuzz_info", fuzzing::fuzzInfo},
    {"fuzz_load", fuzzing::fuzzLoad},
    {"fuzz_save", fuzzing::fuzzSave},
    {"fuzz_page_edit", fuzzing::fuzzPageEdit},
};

std::vector<std::string> inputsOf(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Test names and messages show the case by its name.
void PrintTo(const Target& value, std::ostream* out) { *out << value.name; }

class FuzzInputs : public KernelGuardedTest, public ::testing::WithParamInterface<Target> {};

TEST_P(FuzzInputs, KeepEveryInvariant) {
    const Target& target = GetParam();
    size_t replayed = 0;
    for (const char* kind : {"regressions", "corpus"}) {
        const std::string folder =
            std::string(ILBM_SOURCE_DIR) + "/fuzz/" + kind + "/" + target.name;
        for (const std::string& input : inputsOf(folder)) {
            const fuzzing::Bytes bytes = testfiles::readFile(input);
            const fuzzing::Findings findings = target.run(bytes.data(), bytes.size());
            EXPECT_TRUE(findings.clean()) << input << ": " << findings.text();
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u) << "no seeds for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
