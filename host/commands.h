// The tool's commands. Each takes the arguments after its command word and returns the
// process's exit status.
#pragma once
#include <string>
#include <vector>

namespace host {

enum ExitStatus : int {
    EXIT_DONE = 0,
    EXIT_FAILED = 1,  // a file could not be read, written or converted
    EXIT_USAGE = 2,   // wrong usage
};

int runInfo(const std::vector<std::string>& arguments);
int runConvert(const std::vector<std::string>& arguments);
int runPages(const std::vector<std::string>& arguments);
int runDelete(const std::vector<std::string>& arguments);

}  // namespace host
