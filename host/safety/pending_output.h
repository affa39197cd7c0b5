// An output file that appears under its name only when it is complete: the tool writes to a
// temporary name beside the target and renames it at the end, so a failed or interrupted
// conversion leaves nothing behind and an existing file of that name stays as it was. Whether
// an existing file may be replaced is decided before (checkConversionOutput); one that is
// replaced hands its mode, owner and group on, and through a symbolic link the file it points
// to is replaced. A file that was not there at the start is never replaced.
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/safety/signal_guard.h"

namespace host {

class PendingOutput {
public:
    explicit PendingOutput(std::string target);
    ~PendingOutput();  // removes the temporary file unless commit() succeeded
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // The temporary name; no file of that name exists until someone creates it.
    const std::string& temporaryPath() const { return temporary_; }
    // Creates the temporary file and opens it for writing.
    std::FILE* openStream(std::string* error);
    // Closes the stream (if open), checking that every byte reached the file.
    bool closeStream(std::string* error);
    // Renames the temporary file to the target.
    bool commit(std::string* error);

private:
    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
    bool replaces_ = false;  // a file was there at the start
    struct stat replaced_ {};
    std::unique_ptr<TemporaryFileGuard> guard_;
};

}  // namespace host
