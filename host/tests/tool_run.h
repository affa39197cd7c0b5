// Runs the built `ilbm` tool (ILBM_TOOL) as a user would, without a terminal, and keeps what it
// printed: the tool's tests share it.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/peer_tools.h"
#include "tests/support/test_files.h"

namespace tooltest {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Runs `ilbm ARGUMENTS` (already quoted as needed), its input from /dev/null.
inline ToolRun ilbm(const std::string& arguments) {
    const std::string out = testfiles::tempPath("stdout"), err = testfiles::tempPath("stderr");
    const std::string line = peers::quote(ILBM_TOOL) + " " + arguments + " </dev/null >" +
                             peers::quote(out) + " 2>" + peers::quote(err);
    const int status = std::system(line.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = text(testfiles::readFile(out));
    run.err = text(testfiles::readFile(err));
    testfiles::removeFile(out);
    testfiles::removeFile(err);
    return run;
}

}  // namespace tooltest
