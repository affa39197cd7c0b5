#include "host/command_support.h"

#include <cstdio>

namespace host {

int usageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "ilbm: %s\nTry 'ilbm %s%s--help'.\n", message.c_str(), command.c_str(),
                 command.empty() ? "" : " ");
    return EXIT_USAGE;
}

void reportFailure(const std::string& message) {
    std::fprintf(stderr, "ilbm: %s\n", message.c_str());
}

bool obtainModule(const CommandLine& line, FilterModule* module) {
    const std::string* path = line.value("--module");
    std::string error;
    if (!loadFilterModule(path != nullptr ? *path : "", module, &error)) {
        reportFailure(error);
        return false;
    }
    return true;
}

bool pageOperand(const std::string& command, const std::string& text, uint32_t* page,
                 int* exitStatus) {
    int64_t value = 0;
    if (!parseNumber(text, 1, INT32_MAX, &value)) {
        *exitStatus =
            usageError(command, "'" + text + "' is not a page number (pages count from 1)");
        return false;
    }
    *page = uint32_t(value);
    return true;
}

std::string KernelBooks::unbalanced() const {
    const std::string what = ledger_.unbalanced();
    return what.empty() ? what : "internal error: the call left " + what + " behind";
}

}  // namespace host
