// ilbm delete FILE PAGE
#include <cstdio>

#include "host/safety/atomic_edit.h"
#include "host/command_support.h"
#include "host/page_description.h"
#include "host/result_messages.h"
#include "host/usage_text.h"

namespace host {

// Deletes one page of a file through the filter module. Arguments and the input file are checked
// before the module is obtained, and the module works on the edit's working path. Once the edit
// has begun, an empty error string means success so far, and the commit is reached only in that
// state.
int runDelete(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(
            arguments,
            {{"--in-place", false}, {"--module", true}, {"--help", false}, {"-h", false}}, &line,
            &error))
        return usageError("delete", error);
    if (line.has("--help") || line.has("-h")) {
        std::fputs(DELETE_HELP, stdout);
        return EXIT_DONE;
    }
    if (line.operands.size() != 2) return usageError("delete", "give a file and a page number");
    const std::string& path = line.operands[0];
    uint32_t page = 0;
    int status = EXIT_DONE;
    if (!pageOperand("delete", line.operands[1], &page, &status)) return status;
    if (!checkInputFile(path, &error)) {
        reportFailure(error);
        return EXIT_FAILED;
    }
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;
    FileEdit edit(line.has("--in-place") ? FileEdit::Mode::InPlace : FileEdit::Mode::Atomic);
    if (!edit.open(path, &error) || !edit.begin(&error)) {
        reportFailure(error);
        return EXIT_FAILED;
    }

    const KernelBooks books;
    FltDeleteRequest request{};
    request.fileName = edit.workingPath().c_str();
    request.pageNumber = int32_t(page);
    Result reason = SUCCESS;
    const Result result = module.run(FLT_OPERATION_DELETE_PAGE, &request, &reason);
    // Page 1 is described just to learn the page count for the message. If that fails too, its
    // error text is overwritten by the one for the module's own reason.
    if (result == ERR_PAGE_OUT_OF_RANGE) {
        FltFileInfo info{};
        if (describePage(module, path, 1, &info, &error))
            error = path + ": " + missingPageSentence(page, info.pageCount);
        else error = path + ": " + describeResult(reason, Operation::Delete);
    } else if (result != SUCCESS) {
        error = path + ": " + describeResult(reason, Operation::Delete);
    }
    // An imbalance is looked at only when the deletion succeeded, so it cannot hide an earlier
    // error, and it blocks the commit.
    if (error.empty() && !books.unbalanced().empty()) error = path + ": " + books.unbalanced();
    // A failed commit fills error, which is why error is tested again below.
    if (error.empty()) edit.commit(&error);
    if (!error.empty()) {
        reportFailure(error);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

}  // namespace host
