/*
 * Writes an output under a hidden temporary name in the target's own folder and renames it when it
 * is complete. The constructor fixes the target, the temporary name and whether a file is being
 * replaced; openStream, closeStream and commit then run in that order. Until commit succeeds the
 * destructor unlinks the temporary file, and the guard does so if a signal stops the run.
 */
#include "host/safety/pending_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/safety/output_rules.h"

namespace host {

namespace {

std::string temporaryNameFor(const std::string& target) {
    // The process ID keeps runs apart and the counter keeps objects of one run apart, also across
    // threads: "out/a.png" in process 812 gives "out/.a.png.812.0.part".
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++) +
           ".part";
}

}  // namespace

PendingOutput::PendingOutput(std::string target) : target_(std::move(target)) {
    std::string resolved, ignored;
    // When this fails, target_ keeps the name as given and replaces_ is false, so commit will not
    // rename over a file.
    if (resolveTarget(target_, &resolved, &replaces_, &replaced_, &ignored)) target_ = resolved;
    temporary_ = temporaryNameFor(target_);
    guard_.reset(new TemporaryFileGuard(temporary_));
}

PendingOutput::~PendingOutput() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (!committed_) ::unlink(temporary_.c_str());
}

std::FILE* PendingOutput::openStream(std::string* error) {
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = std::string("cannot create a file in its folder: ") + std::strerror(errno);
        return nullptr;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        *error = std::strerror(errno);
        ::close(fd);
    }
    return stream_;
}

bool PendingOutput::closeStream(std::string* error) {
    if (stream_ == nullptr) return true;
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // fclose may change errno, so the flush's error is kept for the message.
    const int savedErrno = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!flushed || !closed) {
        *error =
            std::string("cannot write the file: ") + std::strerror(flushed ? errno : savedErrno);
        return false;
    }
    return true;
}

bool PendingOutput::commit(std::string* error) {
    if (!closeStream(error)) return false;
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot put the file in place: ") + std::strerror(errno);
        return false;
    }
    // This must come before the rename, so that the target never shows under its name with the
    // wrong mode.
    if (replaces_) keepAttributes(fd, replaced_);
    const bool placed = putInPlace(fd, temporary_, target_, replaces_, error);
    ::close(fd);
    if (!placed) return false;
    committed_ = true;
    guard_->forget();
    return true;
}

}  // namespace host
