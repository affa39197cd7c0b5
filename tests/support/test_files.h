// Temporary files, whole-file reads and writes, and the location of the real sample corpus.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<uint8_t>;

// A fresh path in the test scratch folder, with no file at it. What is at it when the process
// ends, and what was made beside it under longer names, is removed then (unless the
// environment sets ILBM_KEEP_TEST_FILES=1).
std::string tempPath(const std::string& stem);
// The same in another folder (which must exist).
std::string tempPathIn(const std::string& folder, const std::string& stem);
// Replaces the file's contents; false when it cannot be written.
bool writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);
void removeFile(const std::string& path);
// Makes a folder (its parent must exist); an existing one is fine.
void makeDir(const std::string& path);

// The folder of real ILBM files from other projects, or "" when it is not there.
std::string realSamplesDir();
// The real sample files (full paths, sorted), empty when the folder is absent.
std::vector<std::string> realSampleFiles();

}  // namespace testfiles

// Skips the current test, saying why, when the real sample corpus is absent.
#define SKIP_WITHOUT_REAL_SAMPLES()                                                        \
    do {                                                                                   \
        if (testfiles::realSamplesDir().empty())                                           \
            GTEST_SKIP() << "real sample folder " ILBM_REAL_SAMPLES_DIR " is not present"; \
    } while (0)
