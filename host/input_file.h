// An input file as the tool reads it. The module and the image readers open a file by name,
// often more than once (a description, then the load; a colour count, then the conversion), so
// an input that can be read only once, standard input ("-"), a pipe, a FIFO or a character
// device, is read here once, to its end, into a scratch copy that every later reading opens
// instead. A regular file is read where it is.
#pragma once
#include <string>

namespace host {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();  // removes the scratch copy
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `name` ("-" is standard input). False, with a sentence naming it, when it cannot be
    // read: missing, a folder, unreadable, or a stream that fails before its end.
    bool open(const std::string& name, std::string* error);

    // The name as given, for messages.
    const std::string& name() const { return name_; }
    // What to open to read the input: the file itself, or its scratch copy.
    const std::string& path() const { return path_; }
    // Puts the input's own name where a sentence names the scratch copy.
    std::string named(std::string sentence) const;

private:
    bool copyStream(int from, std::string* error);

    std::string name_, path_;
    int copy_ = -1;         // the scratch copy's descriptor, when there is one
    std::string copyName_;  // its name on disk, when it has one
};

}  // namespace host
