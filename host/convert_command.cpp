// ilbm convert IN OUT [...], and ilbm convert IN... --to KIND --out DIR [-j N]
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "host/batch_conversion.h"
#include "host/command_support.h"
#include "host/file_kind.h"
#include "host/file_lock.h"
#include "host/input_file.h"
#include "host/output_rules.h"
#include "host/page_export.h"
#include "host/page_import.h"
#include "host/standard_streams.h"
#include "host/usage_text.h"

namespace host {

namespace {

const char* const KIND_WORDS = "--to takes png, pbm, pgm, ppm, pnm, pam or iff";

struct ConvertSettings {
    uint32_t page = 0;
    ImportOptions import;
    bool force = false;  // an existing output may be replaced
};

// One conversion, the direction told by the output's kind; the kernel's books are checked
// after it, on the thread that ran it.
bool convertFile(const FilterModule& module, const std::string& input, const std::string& output,
                 FileKind outputKind, const ConvertSettings& settings, std::string* error) {
    const KernelBooks books;
    bool ok;
    if (outputKind == FileKind::Ilbm) {
        ok = importImage(module, input, output, settings.import, error);
    } else if (isImageKind(kindFromContents(input))) {
        *error = input + ": is already a PNG or netpbm file; write ILBM (.iff) from it";
        ok = false;
    } else {
        ok = exportPage(module, input, settings.page, output, outputKind, error);
    }
    const std::string leak = books.unbalanced();
    if (ok && !leak.empty()) {
        *error = input + ": " + leak;
        ok = false;
    }
    return ok;
}

// The same for an input that may be readable only once: it is read here, once.
bool convertOne(const FilterModule& module, const std::string& operand, const std::string& output,
                FileKind outputKind, const ConvertSettings& settings, std::string* error) {
    InputFile input;
    if (!input.open(operand, error)) return false;
    // A new output must not replace a file unasked; one that is replaced stays locked against
    // other editors until its replacement is in place.
    FileLock lock;
    if (!isStandardStream(output) &&
        (outputKind != FileKind::Ilbm ||
         settings.import.placement == ImportOptions::Placement::NewFile)) {
        std::string target;
        bool exists = false;
        struct stat facts;
        if (!checkConversionOutput(output, settings.force, &target, &exists, error)) return false;
        if (exists && !lock.lock(target, &facts, error)) return false;
    }
    const bool ok = convertFile(module, input.path(), output, outputKind, settings, error);
    if (!ok) *error = input.named(*error);
    return ok;
}

// "1048576", "1024K", "1M", "1G": 1 to 2^50 bytes.
bool parseByteCount(const std::string& text, uint64_t* bytes) {
    if (text.empty()) return false;
    int shift = 0;
    std::string digits = text;
    switch (text.back()) {
        case 'K': case 'k': shift = 10; break;
        case 'M': case 'm': shift = 20; break;
        case 'G': case 'g': shift = 30; break;
        default: break;
    }
    if (shift != 0) digits.pop_back();
    int64_t value = 0;
    if (!parseNumber(digits, 1, (int64_t(1) << 50) >> shift, &value)) return false;
    *bytes = uint64_t(value) << shift;
    return true;
}

std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

bool ensureFolder(const std::string& dir, std::string* error) {
    struct stat facts;
    if (stat(dir.c_str(), &facts) == 0) {
        if (S_ISDIR(facts.st_mode)) return true;
        *error = dir + ": is not a folder";
        return false;
    }
    if (mkdir(dir.c_str(), 0777) != 0) {
        *error = dir + ": cannot make the folder: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

int runConvert(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!parseCommandLine(arguments,
                          {{"--page", true},
                           {"--bits", true},
                           {"--append", false},
                           {"--insert", true},
                           {"--replace", true},
                           {"--to", true},
                           {"--out", true},
                           {"-j", true},
                           {"--jobs", true},
                           {"--max-memory", true},
                           {"--force", false},
                           {"-f", false},
                           {"--in-place", false},
                           {"--module", true},
                           {"--help", false},
                           {"-h", false}},
                          &line, &error))
        return usageError("convert", error);
    if (line.has("--help") || line.has("-h")) {
        std::fputs(CONVERT_HELP, stdout);
        return EXIT_DONE;
    }

    ConvertSettings settings;
    int status = EXIT_DONE;
    if (const std::string* text = line.value("--page"))
        if (!pageOperand("convert", *text, &settings.page, &status)) return status;
    if (const std::string* text = line.value("--bits")) {
        int64_t bits = 0;
        if (!parseNumber(*text, 1, 8, &bits))
            return usageError("convert", "--bits takes a number from 1 to 8");
        settings.import.bits = int32_t(bits);
    }
    if (const std::string* text = line.value("--max-memory")) {
        if (!parseByteCount(*text, &settings.import.memoryBudget))
            return usageError("convert",
                              "--max-memory takes a size in bytes, or with K, M or G after it");
    }
    const int placements =
        int(line.has("--append")) + int(line.has("--insert")) + int(line.has("--replace"));
    if (placements > 1)
        return usageError("convert", "give only one of --append, --insert and --replace");
    settings.force = line.has("--force") || line.has("-f");
    settings.import.inPlace = line.has("--in-place");
    if (line.has("--append")) settings.import.placement = ImportOptions::Placement::Append;
    for (const char* option : {"--insert", "--replace"}) {
        if (const std::string* text = line.value(option)) {
            if (!pageOperand("convert", *text, &settings.import.page, &status)) return status;
            settings.import.placement = std::strcmp(option, "--insert") == 0
                                            ? ImportOptions::Placement::Insert
                                            : ImportOptions::Placement::Replace;
        }
    }

    if (settings.import.inPlace && placements == 0)
        return usageError("convert", "--in-place goes with --append, --insert or --replace");
    const bool batch = line.has("--out");
    if (!batch) {
        if (line.operands.size() != 2)
            return usageError("convert", line.operands.size() < 2
                                             ? "give an input and an output file"
                                             : "many inputs need --to KIND and --out DIR");
        if (line.has("-j") || line.has("--jobs"))
            return usageError("convert", "-j goes with --to and --out");
        const std::string& output = line.operands[1];
        FileKind outputKind = FileKind::Unknown;
        if (const std::string* to = line.value("--to")) {
            outputKind = kindFromWord(*to);
            if (outputKind == FileKind::Unknown) return usageError("convert", KIND_WORDS);
        } else if (isStandardStream(output)) {
            return usageError("convert", "standard output needs --to KIND");
        } else {
            outputKind = kindFromName(output);
            if (outputKind == FileKind::Unknown)
                return usageError("convert", "cannot tell the kind of " + output +
                                                 " from its name: use .png, .pbm, .pgm, .ppm, "
                                                 ".pnm, .pam or .iff, or --to KIND");
        }
        if (outputKind != FileKind::Ilbm &&
            (settings.import.bits != 0 ||
             settings.import.placement != ImportOptions::Placement::NewFile))
            return usageError("convert",
                              "--bits, --append, --insert and --replace go with an ILBM output");
        if (outputKind == FileKind::Ilbm && settings.page != 0)
            return usageError("convert", "--page goes with an ILBM input");
        if (isStandardStream(output) &&
            settings.import.placement != ImportOptions::Placement::NewFile)
            return usageError("convert", "--append, --insert and --replace edit a file, not "
                                         "standard output");
        FilterModule module;
        if (!obtainModule(line, &module)) return EXIT_FAILED;
        if (!convertOne(module, line.operands[0], output, outputKind, settings, &error)) {
            reportFailure(error);
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    }

    const std::string* to = line.value("--to");
    const std::string* out = line.value("--out");
    if (to == nullptr) return usageError("convert", "--out DIR needs --to KIND");
    const FileKind outputKind = kindFromWord(*to);
    if (outputKind == FileKind::Unknown) return usageError("convert", KIND_WORDS);
    if (settings.import.placement != ImportOptions::Placement::NewFile)
        return usageError("convert", "--append, --insert and --replace take a single input");
    if (line.operands.empty()) return usageError("convert", "no input given");
    unsigned threads = std::thread::hardware_concurrency();
    for (const char* option : {"-j", "--jobs"}) {
        if (const std::string* text = line.value(option)) {
            int64_t count = 0;
            if (!parseNumber(*text, 1, 1024, &count))
                return usageError("convert",
                                  std::string(option) + " takes a number from 1 to 1024");
            threads = unsigned(count);
        }
    }

    std::vector<BatchJob> jobs;
    std::set<std::string> outputs;
    for (const std::string& input : line.operands) {
        if (isStandardStream(input))
            return usageError("convert", "standard input (-) goes with a single conversion");
        BatchJob job{input, *out + "/" + stemOf(input) + extensionFor(outputKind)};
        if (!outputs.insert(job.output).second)
            return usageError("convert", "two inputs would both be written to " + job.output);
        jobs.push_back(job);
    }
    if (!ensureFolder(*out, &error)) {
        reportFailure(error);
        return EXIT_FAILED;
    }
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;
    const size_t failed = runBatch(jobs, threads, [&](const BatchJob& job, std::string* why) {
        return convertOne(module, job.input, job.output, outputKind, settings, why);
    });
    return failed == 0 ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace host
