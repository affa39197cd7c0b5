#include "tests/support/test_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>

#include <mutex>
#include <set>

#if defined(_WIN32)
#include <direct.h>
#include <process.h>
#define MAKE_DIR(path) _mkdir(path)
#define REMOVE_DIR(path) _rmdir(path)
#define PROCESS_ID _getpid()
#else
#include <unistd.h>
#define MAKE_DIR(path) mkdir(path, 0777)
#define REMOVE_DIR(path) rmdir(path)
#define PROCESS_ID getpid()
#endif

namespace testfiles {

namespace {

// A file, or a folder with all in it; a symbolic link is removed, not followed.
void removeTree(const std::string& path) {
    struct stat info;
#if defined(_WIN32)
    if (stat(path.c_str(), &info) != 0) return;
#else
    if (lstat(path.c_str(), &info) != 0) return;
#endif
    if (!S_ISDIR(info.st_mode)) {
        std::remove(path.c_str());
        return;
    }
    if (DIR* handle = opendir(path.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = readdir(handle)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(handle);
        for (const std::string& name : names) removeTree(path + "/" + name);
    }
    REMOVE_DIR(path.c_str());
}

// The scratch folders this process has handed out paths in. When the process ends, whatever
// is at a path it made (its name starts with the process id), or was made beside it under a
// longer name, is removed: tests need not clean up after a failed assertion, and runs leave no
// scratch behind (ILBM_KEEP_TEST_FILES=1 keeps it to look at). A forked child that exits
// removes nothing of its parent's.
class ScratchFolders {
public:
    void add(const std::string& folder) {
        std::lock_guard<std::mutex> hold(lock_);
        folders_.insert(folder);
    }
    ~ScratchFolders() {
        if (long(PROCESS_ID) != owner_) return;
        const char* keep = std::getenv("ILBM_KEEP_TEST_FILES");
        if (keep != nullptr && *keep != '\0' && std::string(keep) != "0") return;
        const std::string prefix = std::to_string(owner_) + "-";
        for (const std::string& folder : folders_) {
            std::vector<std::string> ours;
            if (DIR* handle = opendir(folder.c_str())) {
                while (dirent* entry = readdir(handle)) {
                    const std::string name = entry->d_name;
                    if (name.compare(0, prefix.size(), prefix) == 0) ours.push_back(name);
                }
                closedir(handle);
            }
            for (const std::string& name : ours) removeTree(folder + "/" + name);
        }
    }

private:
    std::mutex lock_;
    std::set<std::string> folders_;
    long owner_ = long(PROCESS_ID);
};

ScratchFolders& scratchFolders() {
    static ScratchFolders folders;
    return folders;
}

}  // namespace

std::string tempPath(const std::string& stem) {
    const char* base = std::getenv("ILBM_TEST_TMP");
    std::string dir = base && *base ? base : "ilbm-test-tmp";
    MAKE_DIR(dir.c_str());
    return tempPathIn(dir, stem);
}

std::string tempPathIn(const std::string& folder, const std::string& stem) {
    static std::atomic<int> counter{0};
    scratchFolders().add(folder);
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
