// ilbm pages FILE
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/command_support.h"
#include "host/input_file.h"
#include "host/page_description.h"
#include "host/usage_text.h"

namespace host {

// Lists a file's pages, one line each. Wrong usage is refused before the module is loaded or the
// file opened, and describeEveryPage must succeed as a whole before the first line is printed, so
// a failure there leaves no partial list.
int runPages(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(arguments, {{"--module", true}, {"--help", false}, {"-h", false}}, &line,
                          &error))
        return usageError("pages", error);
    if (line.has("--help") || line.has("-h")) {
        std::fputs(PAGES_HELP, stdout);
        return EXIT_DONE;
    }
    if (line.operands.size() != 1) return usageError("pages", "give exactly one file");
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;

    InputFile input;
    if (!input.open(line.operands[0], &error)) {
        reportFailure(error);
        return EXIT_FAILED;
    }
    const std::string& path = input.name();
    const KernelBooks books;
    std::vector<FltFileInfo> pages;
    if (!describeEveryPage(module, input.path(), &pages, &error)) {
        reportFailure(input.named(error));
        return EXIT_FAILED;
    }
    for (const FltFileInfo& info : pages) {
        // Width and height are joined first so that %-13s pads them as one column: "320 x 200" is
        // 9 characters and gets 4 spaces.
        const std::string size = std::to_string(info.width) + " x " + std::to_string(info.height);
        std::printf("%4u  %-13s  %2d %s  %s\n", info.pageNumber, size.c_str(), info.bitsPerPixel,
                    info.bitsPerPixel == 1 ? "bit " : "bits", compressionOf(info).c_str());
    }
    // The listing is already on standard output here, so an imbalance adds a message and turns the
    // exit status into a failure.
    const std::string leak = books.unbalanced();
    if (!leak.empty()) {
        reportFailure(path + ": " + leak);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

}  // namespace host
