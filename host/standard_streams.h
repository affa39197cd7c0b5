// "-" as a file operand: standard input as IN (read through InputFile), standard output as
// OUT. The module seeks while it writes an ILBM page, so a page for standard output is written
// into an unnamed temporary file, by its /proc name, and copied out once complete; the file
// has no name in any folder, so nothing is left behind whatever ends the process.
#pragma once
#include <string>

namespace host {

inline bool isStandardStream(const std::string& operand) { return operand == "-"; }

// What messages call standard output.
extern const char* const STANDARD_OUTPUT_NAME;  // "standard output"

// An unnamed temporary file to write by its /proc name, then copy to standard output.
class OutputSpool {
public:
    OutputSpool() = default;
    ~OutputSpool();
    OutputSpool(const OutputSpool&) = delete;
    OutputSpool& operator=(const OutputSpool&) = delete;

    bool open(std::string* error);
    const std::string& path() const { return path_; }
    // Copies everything written to standard output.
    bool copyToStandardOutput(std::string* error);

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace host
