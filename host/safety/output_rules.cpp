/*
 * Decides which file a write lands in and whether that file may be replaced, then moves a finished
 * temporary file onto the name. checkConversionOutput chains resolveTarget and mayReplace before
 * the work starts; keepAttributes and putInPlace act on the temporary file afterwards, in that
 * order, so that the fsync covers the new mode and owner too. The checks and putInPlace report a
 * failure as false with a sentence in *error.
 */
#include "host/safety/output_rules.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

std::string folderOf(const std::string& path) {
    // The slash stays with the folder, so folderOf(path) + nameOf(path) gives the path back:
    // "a/b/c.iff" splits into "a/b/" and "c.iff".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolveTarget(const std::string& named, std::string* target, bool* exists, struct stat* facts,
                   std::string* error) {
    *target = named;
    *exists = false;
    struct stat link;
    if (::lstat(named.c_str(), &link) != 0) {
        // A name that is not there yet is a success: *exists stays false and *facts is not
        // written, so a caller must look at *exists before it reads *facts.
        if (errno == ENOENT) return true;
        *error = named + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(link.st_mode)) {
        char* real = ::realpath(named.c_str(), nullptr);
        if (real == nullptr) {
            *error = named + ": is a symbolic link to " +
                     (errno == ENOENT
                          ? std::string("a file that does not exist")
                          : std::string("a file that cannot be reached: ") + std::strerror(errno));
            return false;
        }
        *target = real;
        std::free(real);
        // lstat filled `link` with the status of the link itself; it is filled again so that the
        // regular-file test and *facts describe the file pointed to.
        if (::stat(target->c_str(), &link) != 0) {
            *error = named + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!S_ISREG(link.st_mode)) {
        *error = named + ": is not a regular file, and only a regular file is written over";
        return false;
    }
    *exists = true;
    *facts = link;
    return true;
}

bool mayReplace(const std::string& path, const struct stat& facts, std::string* error) {
    const bool permitted = ::access(path.c_str(), W_OK) == 0;
    // For the superuser access() succeeds whatever the write bits say, so the mode is tested as
    // well: 0444 & 0222 is 0 and is refused, 0644 & 0222 is 0200 and passes.
    if (!permitted || (::geteuid() == 0 && (facts.st_mode & 0222) == 0)) {
        *error = path + ": is read-only (" +
                 (permitted ? std::string("no write permission is set") : std::strerror(errno)) +
                 "), so it is left as it is";
        return false;
    }
    return true;
}

bool checkConversionOutput(const std::string& named, bool force, std::string* target, bool* exists,
                           std::string* error) {
    struct stat facts;
    if (!resolveTarget(named, target, exists, &facts, error)) return false;
    if (!*exists) return true;
    if (!force) {
        *error = named + ": exists already; give --force (-f) to replace it";
        return false;
    }
    return mayReplace(*target, facts, error);
}

void keepAttributes(int fd, const struct stat& original) {
    // The owner first: a change of owner clears the set-user and set-group bits.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), original.st_gid);
    (void)::fchmod(fd, original.st_mode & 07777);
}

namespace {

void syncFolder(const std::string& path) {
    const std::string folder = folderOf(path);
    // A bare name has an empty folder part, which open() would not accept, so "." stands for the
    // current folder.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Any other error, EEXIST among them, returns with errno as it is, because putInPlace chooses
    // its message by it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool putInPlace(int fd, const std::string& temporary, const std::string& target, bool replace,
                std::string* error) {
    // fsync gives EINVAL for a descriptor that cannot be synchronised at all, which does not mean
    // that data was lost.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        *error = std::string("cannot write the file to the disk: ") + std::strerror(errno);
        return false;
    }
    const bool renamed = replace ? ::rename(temporary.c_str(), target.c_str()) == 0
                                 : renameWithoutReplacing(temporary, target);
    if (!renamed) {
        *error = errno == EEXIST
                     ? std::string(
                           "exists already (it appeared during the conversion); give "
                           "--force (-f) to replace it")
                     : std::string("cannot put the file in place: ") + std::strerror(errno);
        return false;
    }
    // The file has its name now; a folder that cannot be synchronised changes nothing of that.
    syncFolder(target);
    return true;
}

}  // namespace host
