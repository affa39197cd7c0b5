// The rules for a file the tool writes over. It never replaces an existing file silently: a
// conversion onto one needs --force. It never replaces a file the user may not write, even in
// a folder the user may write, and for the superuser, whom the permission bits do not stop,
// not a file without any write bit either (chmod u+w says that it may be changed). A symbolic
// link is followed: the file it points to is written, and the link stays. A replacement keeps
// the replaced file's mode and, where permitted, its owner and group, and reaches the disk
// (the file and its folder synchronised) before it takes the name.
#pragma once
#include <sys/stat.h>

#include <string>

namespace host {

// The file that writing to `named` writes: `named` itself, or what its link points to.
// *exists tells whether it is there; *facts is its status then. False, with a sentence, for
// a link to nothing and for anything but a regular file.
bool resolveTarget(const std::string& named, std::string* target, bool* exists, struct stat* facts,
                   std::string* error);

// Whether the existing file `path` (status `facts`) may be changed or replaced.
bool mayReplace(const std::string& path, const struct stat& facts, std::string* error);

// For a conversion to `named`: the file to write, and whether one is there to replace.
// Fails, leaving it alone, when it exists and `force` is false, or when it may not be
// replaced.
bool checkConversionOutput(const std::string& named, bool force, std::string* target, bool* exists,
                           std::string* error);

// Gives the new file `fd` the mode, and where permitted the owner and group, of `original`.
void keepAttributes(int fd, const struct stat& original);

// Synchronises the new file `fd` and renames `temporary` to `target`, then synchronises the
// folder. With `replace` false the rename fails when `target` exists by then.
bool putInPlace(int fd, const std::string& temporary, const std::string& target, bool replace,
                std::string* error);

// The folder part of a path, with its slash ("" for a bare name), and the name part.
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

}  // namespace host
