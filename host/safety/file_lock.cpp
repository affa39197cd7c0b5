/*
 * Takes an exclusive flock on a file and makes sure the path still names that file once the lock
 * is held. lock() tries without waiting, then waits if it must, and starts over with a fresh
 * descriptor when the name has moved on. fd_ keeps the descriptor from success until unlock() or
 * the destructor.
 */
#include "host/safety/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

FileLock::~FileLock() { unlock(); }

void FileLock::unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing the description releases the lock
    fd_ = -1;
}

bool FileLock::lock(const std::string& path, struct stat* facts, std::string* error) {
    unlock();
    bool toldWaiting = false;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        // The non-blocking try shows whether a wait is coming, so the notice can be printed before
        // the blocking call.
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK) {
            if (!toldWaiting)
                std::fprintf(stderr, "ilbm: %s is being edited by another process; waiting\n",
                             path.c_str());
            toldWaiting = true;
            do {
                locked = ::flock(fd, LOCK_EX);
            } while (locked != 0 && errno == EINTR);
        }
        if (locked != 0) {
            *error = path + ": cannot lock the file: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // The name may stand for another file by now (an editor before us replaced it).
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            *facts = held;
            return true;
        }
        ::close(fd);
        // A vanished name ends in an error; a name that stands for a new file sends the loop round
        // to lock that one.
        if (::stat(path.c_str(), &named) != 0) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
    }
}

}  // namespace host
