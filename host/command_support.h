// What the commands share: reporting, the module, and the check that a call left nothing of
// the kernel's behind.
#pragma once
#include <cstdint>
#include <string>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/filter_module.h"
#include "kernel/kernel_ledger.h"

namespace host {

// "ilbm: MESSAGE" and a pointer to the command's help; returns EXIT_USAGE.
int usageError(const std::string& command, const std::string& message);
// "ilbm: MESSAGE" on the error stream.
void reportFailure(const std::string& message);
// Loads the module named by --module, the environment or the default place; reports why not.
bool obtainModule(const CommandLine& line, FilterModule* module);
// A page number from 1 up, for --page and the like; reports a usage error when it is not one.
bool pageOperand(const std::string& command, const std::string& text, uint32_t* page,
                 int* exitStatus);

// Our kernel keeps books per thread of the memory, files and palettes that are in use; a
// balance that differs after a call means the module or the tool leaked one of them.
class KernelBooks {
public:
    // Empty when balanced, else the sentence.
    std::string unbalanced() const;

private:
    KernelLedger ledger_;
};

}  // namespace host
