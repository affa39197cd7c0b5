#include "tests/support/test_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#define MAKE_DIR(path) _mkdir(path)
#define PROCESS_ID _getpid()
#else
#include <unistd.h>
#define MAKE_DIR(path) mkdir(path, 0777)
#define PROCESS_ID getpid()
#endif

namespace testfiles {

std::string tempPath(const std::string& stem) {
    const char* base = std::getenv("ILBM_TEST_TMP");
    std::string dir = base && *base ? base : "ilbm-test-tmp";
    MAKE_DIR(dir.c_str());
    return tempPathIn(dir, stem);
}

std::string tempPathIn(const std::string& folder, const std::string& stem) {
    static std::atomic<int> counter{0};
    std::string path =
        folder + "/" + std::to_string(PROCESS_ID) + "-" + std::to_string(counter++) + "-" + stem;
    // Process ids come round again (under wine within a few runs of a program): a file left
    // at this path belongs to a process that has ended, and a fresh path has no file.
    std::remove(path.c_str());
    return path;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

void removeFile(const std::string& path) { std::remove(path.c_str()); }

void makeDir(const std::string& path) { MAKE_DIR(path.c_str()); }

std::string realSamplesDir() {
    const std::string dir = ILBM_REAL_SAMPLES_DIR;
    return fileExists(dir + "/MANIFEST.md") ? dir : std::string();
}

std::vector<std::string> realSampleFiles() {
    std::vector<std::string> files;
    const std::string dir = realSamplesDir();
    if (dir.empty()) return files;
    if (DIR* handle = opendir(dir.c_str())) {
        while (dirent* entry = readdir(handle)) {
            const std::string name = entry->d_name;
            const auto dot = name.rfind('.');
            if (dot == std::string::npos) continue;
            std::string ext = name.substr(dot + 1);
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == "iff" || ext == "ilbm" || ext == "lbm") files.push_back(dir + "/" + name);
        }
        closedir(handle);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace testfiles
