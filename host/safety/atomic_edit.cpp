/*
 * Carries an edit of one file through open(), begin(), the module's work on workingPath(), and
 * commit(). copy_ tells the state: it is 0 or more only while a temporary copy is open, and
 * dropCopy() then closes and removes that copy, after a failed step or from the destructor. In
 * place no copy is made, working_ stays equal to target_, and held_ lasts from begin() to
 * commit().
 */
#include "host/safety/atomic_edit.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/safety/output_rules.h"

namespace host {

bool copyFileContents(int from, int to) {
#ifdef FICLONE
    if (::ioctl(to, FICLONE, from) == 0) return true;
#endif
    bool rangesWork = true;
    std::vector<char> block;
    for (;;) {
        ssize_t moved = -1;
        if (rangesWork) {
            // Null offsets make the call move both file positions, so the fallback to read and
            // write goes on where it stopped. One call moves at most 1 GiB, hence the loop.
            moved = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
            if (moved < 0 && errno != EINTR) {
                // These errors mean that this way does not suit the two files; others, such as
                // EIO, end the copy. EINTR leaves rangesWork true, so the loop tries again.
                if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                    errno != EBADF && errno != EPERM)
                    return false;
                rangesWork = false;  // what has been copied stays; the rest goes by hand
            }
        }
        if (!rangesWork) {
            if (block.empty()) block.resize(size_t(1) << 20);
            moved = ::read(from, block.data(), block.size());
            if (moved < 0 && errno == EINTR) continue;
            if (moved < 0) return false;
            for (ssize_t done = 0; done < moved;) {
                const ssize_t put = ::write(to, block.data() + done, size_t(moved - done));
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) {
                    // A write of nothing sets no errno, so one is supplied for the caller's
                    // message.
                    if (put == 0) errno = ENOSPC;
                    return false;
                }
                done += put;
            }
        }
        if (moved == 0) return true;
    }
}

FileEdit::~FileEdit() { dropCopy(); }

void FileEdit::dropCopy() {
    if (copy_ >= 0) {
        ::close(copy_);
        ::unlink(working_.c_str());
    }
    copy_ = -1;
    guard_.reset();
}

bool FileEdit::open(const std::string& named, std::string* error) {
    named_ = named;
    bool exists = false;
    struct stat facts;
    if (!resolveTarget(named, &target_, &exists, &facts, error)) return false;
    if (!exists) {
        *error = named + ": does not exist";
        return false;
    }
    // The lock fills facts_ from the file it holds. The check below must judge those, not the
    // earlier look-up, which another editor may have outdated.
    if (!lock_.lock(target_, &facts_, error)) return false;
    working_ = target_;
    return mayReplace(target_, facts_, error);
}

bool FileEdit::begin(std::string* error) {
    if (mode_ == Mode::InPlace) {
        held_.reset(new HeldSignals);
        return true;
    }
    // The same folder keeps the copy on the file's own file system, which a rename cannot leave.
    std::string pattern = folderOf(target_) + "." + nameOf(target_) + ".ilbm-edit-XXXXXX";
    {
        // A signal between the making of the copy and its guard would leave it behind.
        const HeldSignals making;
        const int made = ::mkostemp(&pattern[0], O_CLOEXEC);
        if (made < 0) {
            *error = named_ + ": cannot make the copy to edit beside it: " + std::strerror(errno);
            return false;
        }
        working_ = pattern;
        copy_ = made;
        guard_.reset(new TemporaryFileGuard(working_));
    }
    keepAttributes(copy_, facts_);
    const int from = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool copied = from >= 0 && copyFileContents(from, copy_);
    // Saved before close, which may overwrite errno.
    const int copyErrno = errno;
    if (from >= 0) ::close(from);
    if (!copied) {
        *error = named_ + ": cannot copy the file to edit it: " + std::strerror(copyErrno);
        dropCopy();
        working_ = target_;
        return false;
    }
    return true;
}

bool FileEdit::commit(std::string* error) {
    if (mode_ == Mode::InPlace) {
        // The module's writes reach the disk before the run reports success.
        const int fd = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
        // EINVAL comes from files that cannot be synchronised, and counts as success.
        const bool synced = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
        const int syncErrno = errno;
        if (fd >= 0) ::close(fd);
        held_.reset();
        if (!synced)
            *error = named_ + ": cannot write the file to the disk: " + std::strerror(syncErrno);
        return synced;
    }
    if (!putInPlace(copy_, working_, target_, true, error)) {
        *error = named_ + ": " + *error;
        dropCopy();
        return false;
    }
    ::close(copy_);
    // With copy_ at -1 the destructor's dropCopy() will not unlink the old working name.
    copy_ = -1;
    guard_.reset();
    return true;
}

}  // namespace host
