// A scratch file for one fuzz input. The kernel works on files, so every input is written to a
// file of its own first: in memory (/dev/shm) where the system has it, else in the folder named
// by ILBM_TEST_TMP, else in the current folder. The file is removed when the object goes.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fuzzing {

using Bytes = std::vector<uint8_t>;

inline std::string scratchFolder() {
#if !defined(_WIN32)
    struct stat info;
    if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
#endif
    const char* base = std::getenv("ILBM_TEST_TMP");
    return base && *base ? std::string(base) : std::string(".");
}

inline int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return int(getpid());
#endif
}

inline Bytes readWholeFile(const std::string& path) {
    Bytes bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, in)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(in);
    }
    return bytes;
}

inline bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

inline bool fileExists(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::fclose(in);
    return true;
}

class ScratchFile {
public:
    explicit ScratchFile(const char* stem) {
        static std::atomic<uint64_t> counter{0};
        path_ = scratchFolder() + "/ilbm-" + std::to_string(processId()) + "-" +
                std::to_string(counter++) + "-" + stem;
        std::remove(path_.c_str());
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    const char* name() const { return path_.c_str(); }
    bool write(const Bytes& bytes) const { return writeWholeFile(path_, bytes.data(), bytes.size()); }
    Bytes read() const { return readWholeFile(path_); }
    bool exists() const { return fileExists(path_); }

private:
    std::string path_;
};

}  // namespace fuzzing
