#include "host/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/page_description.h"

namespace host {

namespace {

// Where scratch copies go: $TMPDIR, else /tmp.
std::string scratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

InputFile::~InputFile() {
    if (copy_ >= 0) ::close(copy_);
    if (!copyName_.empty()) ::unlink(copyName_.c_str());
}

bool InputFile::open(const std::string& name, std::string* error) {
    const bool standardInput = name == "-";
    name_ = standardInput ? "standard input" : name;
    path_ = name;
    if (!standardInput) {
        if (!checkInputFile(name, error)) return false;
        struct stat facts;
        if (stat(name.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return true;
    }
    int from = 0;
    if (!standardInput) {
        do {
            from = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        } while (from < 0 && errno == EINTR);
        if (from < 0) {
            *error = name_ + ": " + std::strerror(errno);
            return false;
        }
    }
    const bool copied = copyStream(from, error);
    if (!standardInput) ::close(from);
    return copied;
}

bool InputFile::copyStream(int from, std::string* error) {
    std::string pattern = scratchFolder() + "/ilbm-input-XXXXXX";
    copy_ = mkostemp(&pattern[0], O_CLOEXEC);
    if (copy_ < 0) {
        *error = name_ + ": cannot make a scratch copy in " + scratchFolder() + ": " +
                 std::strerror(errno);
        return false;
    }
    // The copy is opened again through the descriptor, so it needs no name on disk and none is
    // left behind whatever ends the run; without /proc it keeps its name until the end.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(copy_);
    if (::access(byDescriptor.c_str(), R_OK) == 0) {
        ::unlink(pattern.c_str());
        path_ = byDescriptor;
    } else {
        copyName_ = pattern;
        path_ = pattern;
    }
    std::vector<char> block(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = name_ + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(copy_, block.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                *error = name_ + ": cannot make a scratch copy in " + scratchFolder() + ": " +
                         std::strerror(put < 0 ? errno : ENOSPC);
                return false;
            }
            done += put;
        }
    }
}

std::string InputFile::named(std::string sentence) const {
    if (path_ == name_ || path_.empty()) return sentence;
    for (size_t at = sentence.find(path_); at != std::string::npos;
         at = sentence.find(path_, at + name_.size()))
        sentence.replace(at, path_.size(), name_);
    return sentence;
}

}  // namespace host
