// What tells one state of a file from another: the file it is, its size, and when its contents
// or its attributes last changed. Any write to the file, or another file put in its place,
// gives another state (the time of the last attribute change cannot be set back by anyone).
#pragma once
#include <sys/stat.h>

#include <string>

namespace host {

struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {
    }, changed{};

    bool operator==(const FileState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};

// The state of the file at `path`; false when it cannot be looked at.
inline bool fileStateOf(const std::string& path, FileState* state) {
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) return false;
    state->device = facts.st_dev;
    state->inode = facts.st_ino;
    state->size = facts.st_size;
    state->modified = facts.st_mtim;
    state->changed = facts.st_ctim;
    return true;
}

}  // namespace host
