// An exclusive lock on a file for the whole of an edit, so that two editors (two processes,
// or two threads of one) never work on one file at once: the second one says that it waits,
// and waits until the first has finished.
//
// The lock is flock(2)'s, which belongs to the open file description: the module's own opening
// and closing of the file do not drop it, as they would drop a fcntl(2) lock. An atomic edit
// replaces the file by a new one under the same name; an editor that was waiting then holds a
// lock on the replaced file, sees that the name now stands for another file, and locks again.
#pragma once
#include <sys/stat.h>

#include <string>

namespace host {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks the regular file `path` (links already resolved), waiting while another editor
    // holds it. *facts receives the locked file's status. False, with a sentence, when the
    // file cannot be opened or locked.
    bool lock(const std::string& path, struct stat* facts, std::string* error);
    void unlock();

private:
    int fd_ = -1;
};

}  // namespace host
