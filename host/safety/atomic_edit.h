// An edit of an existing file that a kill at any instant cannot damage. The file is copied to
// a temporary file beside it (".NAME.ilbm-edit-XXXXXX", with the file's mode, owner and group),
// the module edits the copy, and the copy, synchronised to the disk, is renamed over the file:
// a reader, a crash or a power cut finds the old file or the new one, never a mix. At worst a
// killed edit leaves that one temporary file behind; an interrupted one (SIGINT, SIGTERM,
// SIGHUP) removes it. Through a symbolic link the file it points to is edited and the link
// stays. The file is locked (FileLock) from the first look-up to the rename.
//
// In place, the module edits the file itself, with no copy: for files too large to copy. The
// interrupting signals wait until the module has finished, but a kill or a power cut during
// the edit can leave the file damaged.
#pragma once
#include <sys/stat.h>

#include <memory>
#include <string>

#include "host/safety/file_lock.h"
#include "host/safety/signal_guard.h"

namespace host {

class FileEdit {
public:
    enum class Mode { Atomic, InPlace };
    explicit FileEdit(Mode mode) : mode_(mode) {}
    // An edit not committed leaves the file as it was (in place: as the module left it).
    ~FileEdit();
    FileEdit(const FileEdit&) = delete;
    FileEdit& operator=(const FileEdit&) = delete;

    // Resolves links, locks the file and checks that it may be changed. From here on the file
    // stays as it is for every look-up, until the edit is committed or dropped.
    bool open(const std::string& named, std::string* error);
    // The file itself (links resolved), to read before the edit.
    const std::string& path() const { return target_; }

    // Makes the copy (or, in place, holds the signals). The module then edits workingPath().
    bool begin(std::string* error);
    const std::string& workingPath() const { return working_; }

    // Puts the edited copy in place of the file.
    bool commit(std::string* error);

private:
    void dropCopy();

    Mode mode_;
    FileLock lock_;
    struct stat facts_ {};
    std::string named_, target_, working_;
    int copy_ = -1;
    std::unique_ptr<TemporaryFileGuard> guard_;
    std::unique_ptr<HeldSignals> held_;
};

// Copies the whole of `from` into the empty file `to`: a reflink where the file system shares
// blocks, else copy_file_range, else reads and writes. False with errno set on failure.
bool copyFileContents(int from, int to);

}  // namespace host
