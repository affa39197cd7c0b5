// ilbm: a command-line host for the ILBM filter module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/command_support.h"
#include "host/safety/signal_guard.h"
#include "host/usage_text.h"

namespace {

using namespace host;

int runCommand(std::vector<std::string> arguments) {
    // A --module given before the command word is passed on to the command.
    std::vector<std::string> leading;
    while (arguments.size() >= 2 && arguments[0] == "--module") {
        leading.assign(arguments.begin(), arguments.begin() + 2);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty()) {
        std::fputs(TOOL_HELP, stderr);
        return EXIT_USAGE;
    }
    const std::string command = arguments[0];
    arguments.erase(arguments.begin());
    arguments.insert(arguments.end(), leading.begin(), leading.end());

    if (command == "--help" || command == "-h" || (command == "help" && arguments.empty())) {
        std::fputs(TOOL_HELP, stdout);
        return EXIT_DONE;
    }
    if (command == "--version" || command == "-V") {
        std::printf("ilbm %s\n", TOOL_VERSION);
        return EXIT_DONE;
    }
    if (command == "help") {
        if (arguments.size() != 1) return usageError("help", "give one command, or none");
        const std::string& topic = arguments[0];
        const char* text = topic == "info"                                         ? INFO_HELP
                           : topic == "convert"                                    ? CONVERT_HELP
                           : topic == "pages"                                      ? PAGES_HELP
                           : topic == "delete"                                     ? DELETE_HELP
                           : topic == "help" || topic == "--help" || topic == "-h" ? HELP_HELP
                                                                                   : nullptr;
        if (text == nullptr) return usageError("", "no command '" + topic + "'");
        std::fputs(text, stdout);
        return EXIT_DONE;
    }
    if (command == "info") return runInfo(arguments);
    if (command == "convert") return runConvert(arguments);
    if (command == "pages") return runPages(arguments);
    if (command == "delete") return runDelete(arguments);
    return usageError("", "no command '" + command + "'");
}

// Everything a command printed must have reached standard output: a write that failed (a full
// disk, a closed pipe) fails the run, whatever the command itself returned.
int checkStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    reportFailure(std::string("cannot write to standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "write error"));
    return EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    installSignalGuard();
    return checkStandardOutput(runCommand(std::vector<std::string>(argv + 1, argv + argc)));
}
