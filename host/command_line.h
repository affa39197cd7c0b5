// The tool's command line: a command word, operands, and options that may stand anywhere
// after it. "--" ends the options.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

struct OptionDefinition {
    const char* name;  // "--page", "-j"
    bool takesValue;
};

struct CommandLine {
    std::string command;
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;  // options with a value
    std::vector<std::string> switches;          // options without one

    bool has(const std::string& option) const;
    const std::string* value(const std::string& option) const;
};

// Splits the arguments after the command word. Options that take a value accept
// "--page 3", "--page=3", and for one-letter options "-j4". False on an unknown option or a
// missing value, with the sentence in *error.
bool parseCommandLine(const std::vector<std::string>& arguments,
                      const std::vector<OptionDefinition>& options, CommandLine* out,
                      std::string* error);

// A whole number from `low` to `high`; false for anything else.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out);

}  // namespace host
