// ilbm convert IN OUT [...], and ilbm convert IN... --to KIND --out DIR [-j N]
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "host/commands/batch_conversion.h"
#include "host/colour_mode.h"
#include "host/colour_plan.h"
#include "host/command_support.h"
#include "host/formats/file_kind.h"
#include "host/safety/file_lock.h"
#include "host/ilbm_target.h"
#include "host/input_file.h"
#include "host/safety/output_rules.h"
#include "host/page_copy.h"
#include "host/page_description.h"
#include "host/page_export.h"
#include "host/page_import.h"
#include "host/standard_streams.h"
#include "host/usage_text.h"

namespace host {

namespace {

const char* const KIND_WORDS = "--to takes png, gif, pbm, pgm, ppm, pnm, pam or iff";

// Filled in by runConvert and then passed on as const, so the threads of a batch share one copy. A
// copy's import.colourMode still points at the `colour` of the object it was copied from, which
// therefore has to outlive the copy.
struct ConvertSettings {
    uint32_t page = 0;  // 0: every page
    ImportOptions import;
    ExportOptions exportOptions;
    ColourModeOptions colour;  // what import.colourMode points at, with --mode
    bool force = false;        // an existing output may be replaced
};

// "out.png" and 2 give "out-2.png": the name of one page of many.
std::string numberedName(const std::string& path, uint32_t page) {
    // The number goes before the file name's last extension. A dot in a folder's name, or one that
    // begins the file name, does not count: "a.b/out" gives "a.b/out-2" and ".png" gives ".png-2".
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(page) + path.substr(dot);
}

// A new output must not replace a file unasked; one that is replaced stays locked against
// other editors until its replacement is in place.
bool exportClaimed(const FilterModule& module, const std::string& input, uint32_t page,
                   const std::string& output, FileKind kind, const ConvertSettings& settings,
                   std::string* error) {
    const bool force = settings.force;
    // Declared outside the block below so that the lock lasts until exportPage has returned.
    FileLock lock;
    if (!isStandardStream(output)) {
        std::string target;
        bool exists = false;
        struct stat facts;
        if (!checkConversionOutput(output, force, &target, &exists, error)) return false;
        // A new output has no file to lock yet, so only an existing one is locked.
        if (exists && !lock.lock(target, &facts, error)) return false;
    }
    return exportPage(module, input, page, output, kind, error, settings.exportOptions);
}

// ILBM to PNG or netpbm: the chosen page to `output`, or every page of a multi-page file to
// OUT-1.KIND, OUT-2.KIND and on.
bool exportPages(const FilterModule& module, const std::string& input, const std::string& output,
                 FileKind kind, const ConvertSettings& settings, std::string* error) {
    // A page asked for by number goes to exactly the name given, even when the file holds many;
    // names are numbered only when every page is written.
    if (settings.page != 0)
        return exportClaimed(module, input, settings.page, output, kind, settings, error);
    // Page 1 is described just to learn how many pages there are. A lone page also keeps the
    // output name as it is.
    FltFileInfo info{};
    if (!describePage(module, input, 1, &info, error)) return false;
    if (info.pageCount <= 1) return exportClaimed(module, input, 1, output, kind, settings, error);
    if (isStandardStream(output)) {
        *error = input + ": holds " + std::to_string(info.pageCount) +
                 " pages; give --page N to write one of them to standard output";
        return false;
    }
    // Stops at the first page that fails; nothing here removes the pages written before it.
    for (uint32_t p = 1; p <= uint32_t(info.pageCount); ++p)
        if (!exportClaimed(module, input, p, numberedName(output, p), kind, settings, error))
            return false;
    return true;
}

// Puts `sentence`'s mention of `scratch` as `name`.
std::string renamed(std::string sentence, const std::string& scratch, const std::string& name) {
    // Only the first mention is replaced, and a sentence without one comes back unchanged, so the
    // caller need not know whether the error names the scratch file.
    const size_t at = sentence.find(scratch);
    if (at != std::string::npos) sentence.replace(at, scratch.size(), name);
    return sentence;
}

// Page `page` of the ILBM file `input` through a scratch PNG: decoded and written anew.
bool convertPage(const FilterModule& module, const std::string& input, uint32_t page,
                 const std::function<bool(const std::string&)>& add, std::string* error) {
    OutputSpool scratch;
    if (!scratch.open(error)) return false;
    const std::string pageName = input + " page " + std::to_string(page);
    std::FILE* stream = std::fopen(scratch.path().c_str(), "wb");
    if (stream == nullptr) {
        *error = pageName + ": cannot make a scratch copy: " + std::strerror(errno);
        return false;
    }
    bool ok = exportPageToStream(module, input, page, stream, FileKind::Png,
                                 "a scratch copy of " + pageName, error);
    // fclose stands first so that the stream is closed even when the export failed. It has to
    // happen before `add` opens the file by its path, since the buffered end of the PNG may reach
    // the file only now, and a close that fails counts as a failed page.
    ok = (std::fclose(stream) == 0) && ok;
    if (ok) ok = add(scratch.path());
    // The user never named the scratch file, so an error that mentions its path is made to speak
    // of the input's page instead.
    if (!ok) *error = renamed(*error, scratch.path(), pageName);
    return ok;
}

// Adds the pages of one input to `target`: an image file, or the chosen page (or every page)
// of an ILBM file. An ILBM page is copied as it is, its own FORM byte for byte, unless an option
// asks for a conversion (--bits) or the place it goes cannot hold it (a page that is not of
// type ILBM into a multi-page file): it is then passed on through a scratch PNG. *position
// moves on past each page placed at a position.
bool addInput(const FilterModule& module, const InputFile& input, const ConvertSettings& settings,
              IlbmTarget* target, uint32_t* position, std::string* error) {
    const bool replace = settings.import.placement == ImportOptions::Placement::Replace;
    const std::function<bool(const std::string&)> add = [&](const std::string& image) {
        if (!target->addImage(image, *position, replace, settings.import, error)) return false;
        // Position 0 means that no place was given, and it stays 0. Any other moves on only after
        // the page is in, so three pages added with --insert 3 are handed over with 3, 4 and 5 and
        // keep their order.
        if (*position != 0) ++*position;
        return true;
    };
    const FileKind inputKind = kindFromContents(input.path());
    // Only --append and --insert without --page take a GIF apart into pages. A new file or a
    // --replace goes on to the branch below, which adds a single image.
    if (inputKind == FileKind::Gif && settings.page == 0 &&
        settings.import.placement != ImportOptions::Placement::NewFile && !replace) {
        // Every frame of a GIF, as a page of its own.
        const uint32_t frames = gifFrameCount(input.path());
        ConvertSettings each = settings;
        // Without the lower limit of 1, a frame count of 0 would add no page and still return
        // success; this way addImage is tried with frame 0 and can fail.
        for (uint32_t frame = 0; frame < std::max<uint32_t>(frames, 1); ++frame) {
            each.import.frame = frame;
            if (!target->addImage(input.path(), *position, false, each.import, error)) return false;
            if (*position != 0) ++*position;
        }
        return true;
    }
    if (isImageKind(inputKind)) {
        // Frames are counted only for a GIF asked for a page above 1. Any other image is taken to
        // hold one, so --page 2 of a PNG is refused below as a missing page.
        uint32_t frames = 1;
        if (inputKind == FileKind::Gif && settings.page > 1) frames = gifFrameCount(input.path());
        if (settings.page > frames) {
            *error = input.path() + ": " + missingPageSentence(settings.page, int32_t(frames));
            return false;
        }
        if (settings.page > 1) {
            // --page N of a GIF: its frame N.
            ImportOptions chosen = settings.import;
            // Pages count from 1 and frames from 0: --page 3 takes frame 2.
            chosen.frame = settings.page - 1;
            if (!target->addImage(input.path(), *position, replace, chosen, error)) return false;
            if (*position != 0) ++*position;
            return true;
        }
        return add(input.path());
    }
    uint32_t first = settings.page, last = settings.page;
    FltFileInfo info{};
    // With no page chosen, page 1 is described for the sake of the page count. With --page N it is
    // page N itself that has to be describable before anything is added.
    if (!describePage(module, input.path(), first == 0 ? 1 : first, &info, error)) return false;
    if (first == 0) {
        first = 1;
        last = uint32_t(info.pageCount);
    }
    // A file with a single page passes without --page, as first and last are then both 1.
    if (replace && last > first) {
        *error = input.path() + ": holds " + std::to_string(last) +
                 " pages; --replace puts one page in place: give --page N";
        return false;
    }
    // Copying is tried only when neither --bits nor --mode asks for new pixels and the module has
    // saveExtended; otherwise each page goes through convertPage.
    const bool copy = settings.import.bits == 0 && settings.import.colourMode == nullptr &&
                      module.saveExtended != nullptr;
    for (uint32_t page = first; page <= last; ++page) {
        if (copy) {
            std::vector<uint8_t> form;
            std::string type;
            if (!readPageForm(input.path(), page, &form, &type, error)) return false;
            // Failed ends the whole input and Copied goes on to the next page. The outcome that
            // remains falls out of this block, after a note to the user, into convertPage below.
            // The choice is made page by page, so one input can have some pages copied and others
            // decoded.
            const CopyOutcome outcome = target->addPageForm(form, type, *position, replace, error);
            if (outcome == CopyOutcome::Failed) return false;
            if (outcome == CopyOutcome::Copied) {
                if (*position != 0) ++*position;
                continue;
            }
            std::fprintf(stderr,
                         "ilbm: %s page %u: a FORM %s page cannot go into %s as it is: it is "
                         "decoded and written as an ILBM page\n",
                         input.path().c_str(), page, type.c_str(), target->outputName().c_str());
        }
        if (!convertPage(module, input.path(), page, add, error)) return false;
    }
    return true;
}

// Writes the ILBM file `output` from `operands` in order: a new file, or an edit of it.
bool writeIlbm(const FilterModule& module, const std::vector<std::string>& operands,
               const std::string& output, const ConvertSettings& settings, std::string* error) {
    // Made before the target is opened, so that the balance checked at the end covers everything
    // done here.
    const KernelBooks books;
    IlbmTarget target(module, output);
    const bool edit = settings.import.placement != ImportOptions::Placement::NewFile;
    if (!target.open(edit, settings.force, settings.import.inPlace, error)) return false;
    // Only --insert and --replace bring a page number. Appending and a new file start at 0, which
    // addInput leaves alone.
    uint32_t position = edit && settings.import.placement != ImportOptions::Placement::Append
                            ? settings.import.page
                            : 0;
    // One position runs through all the operands: with --insert 2, an input of two pages takes 2
    // and 3, and the next input starts at 4. That is what keeps the pages in the order of the
    // command line.
    for (const std::string& operand : operands) {
        InputFile input;
        if (!input.open(operand, error)) return false;
        if (!addInput(module, input, settings, &target, &position, error)) {
            *error = input.named(*error);
            return false;
        }
    }
    // Reached only when every input has been added; an input that fails returns before it.
    if (!target.finish(error)) return false;
    // Asked after finish, so that what finishing the file used is counted too.
    const std::string leak = books.unbalanced();
    if (!leak.empty()) {
        *error = output + ": " + leak;
        return false;
    }
    return true;
}

// One conversion, the direction told by the output's kind; the kernel's books are checked
// after it, on the thread that ran it. An input that may be readable only once is read here,
// once.
bool convertOne(const FilterModule& module, const std::string& operand, const std::string& output,
                FileKind outputKind, const ConvertSettings& settings, std::string* error) {
    // writeIlbm opens the input and keeps books of its own, so this route leaves before either is
    // done here. Opening the input first would use up a standard input that it still has to read.
    if (outputKind == FileKind::Ilbm) return writeIlbm(module, {operand}, output, settings, error);
    InputFile input;
    if (!input.open(operand, error)) return false;
    const KernelBooks books;
    bool ok;
    // The input is judged by its contents, whatever its name says. Anything not recognised as an
    // image goes on to exportPages as an ILBM file.
    if (isImageKind(kindFromContents(input.path()))) {
        *error = input.path() + ": is already a PNG, GIF or netpbm file; write ILBM (.iff) from it";
        ok = false;
    } else {
        ok = exportPages(module, input.path(), output, outputKind, settings, error);
    }
    const std::string leak = books.unbalanced();
    // A leak is reported only after a conversion that worked, so that it does not replace the
    // error that came first.
    if (ok && !leak.empty()) {
        *error = input.path() + ": " + leak;
        ok = false;
    }
    if (!ok) *error = input.named(*error);
    return ok;
}

// "1048576", "1024K", "1M", "1G": 1 to 2^50 bytes.
bool parseByteCount(const std::string& text, uint64_t* bytes) {
    if (text.empty()) return false;
    int shift = 0;
    std::string digits = text;
    switch (text.back()) {
        case 'K':
        case 'k':
            shift = 10;
            break;
        case 'M':
        case 'm':
            shift = 20;
            break;
        case 'G':
        case 'g':
            shift = 30;
            break;
        default:
            break;
    }
    // Cut off only when a suffix was found: "4K" leaves "4", while "K" alone leaves an empty text,
    // which is not a number and is refused.
    if (shift != 0) digits.pop_back();
    int64_t value = 0;
    // The upper limit is shifted down by as much as the value is later shifted up, so the result
    // cannot pass 2^50 or overflow. With G the digits may reach 2^20, or 1048576; "1M" gives 1 <<
    // 20 bytes.
    if (!parseNumber(digits, 1, (int64_t(1) << 50) >> shift, &value)) return false;
    *bytes = uint64_t(value) << shift;
    return true;
}

// Drops the folders and the last extension only: "a/photo.v2.png" gives "photo.v2", and ".png"
// stays ".png". Inputs from different folders can therefore share a stem, which runConvert checks
// for.
std::string stemOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Makes only the last folder of the path, as mkdir fails when the parent is missing. stat follows
// links, so a link to a folder is accepted.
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

// Works in two halves after the shared options: without --out the last operand is the output and
// the rest are inputs, with --out every operand is an input. In both, the usage checks come first
// and return EXIT_USAGE; the module is loaded after them, and from then on a failure returns
// EXIT_FAILED.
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
                           {"--square", false},
                           {"-f", false},
                           {"--in-place", false},
                           {"--module", true},
                           {"--help", false},
                           {"-h", false},
                           // The colour engine's pages (host/colour_mode.h).
                           {"--mode", true},
                           {"--palette", true},
                           {"--dither", true},
                           {"--effort", true},
                           {"--fit", true},
                           {"--resolution", true},
                           {"--interlace", false},
                           {"--preview", true}},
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
        // The range alone would let 9 to 23 through, so the second test takes them out and leaves
        // 1 to 8 and 24.
        if (!parseNumber(*text, 1, TRUE_COLOUR_BITS, &bits) ||
            (bits > 8 && bits != TRUE_COLOUR_BITS))
            return usageError("convert", "--bits takes a number from 1 to 8, or 24");
        settings.import.bits = int32_t(bits);
    }
    bool colourMode = false;
    if (!parseColourMode(line, &colourMode, &settings.colour, &error))
        return usageError("convert", error);
    if (colourMode) {
        if (line.has("--bits")) return usageError("convert", "give only one of --bits and --mode");
        // Points into `settings`, which lives until this function returns. That is long enough for
        // a batch as well, because runBatch joins its threads before it returns.
        settings.import.colourMode = &settings.colour;
    }
    if (const std::string* text = line.value("--max-memory")) {
        if (!parseByteCount(*text, &settings.import.memoryBudget))
            return usageError("convert",
                              "--max-memory takes a size in bytes, or with K, M or G after it");
    }
    // The count serves twice: above 1 the options contradict each other, and at 0 there is no edit
    // for --in-place to apply to.
    const int placements =
        int(line.has("--append")) + int(line.has("--insert")) + int(line.has("--replace"));
    if (placements > 1)
        return usageError("convert", "give only one of --append, --insert and --replace");
    settings.force = line.has("--force") || line.has("-f");
    settings.exportOptions.squarePixels = line.has("--square");
    settings.import.inPlace = line.has("--in-place");
    if (line.has("--append")) settings.import.placement = ImportOptions::Placement::Append;
    // Both options keep their number in import.page. The check above lets at most one of the two
    // through, so neither overwrites the other.
    for (const char* option : {"--insert", "--replace"}) {
        if (const std::string* text = line.value(option)) {
            if (!pageOperand("convert", *text, &settings.import.page, &status)) return status;
            // `option` is a pointer, so the text has to be compared with strcmp; == would compare
            // addresses.
            settings.import.placement = std::strcmp(option, "--insert") == 0
                                            ? ImportOptions::Placement::Insert
                                            : ImportOptions::Placement::Replace;
        }
    }

    if (settings.import.inPlace && placements == 0)
        return usageError("convert", "--in-place goes with --append, --insert or --replace");
    const bool batch = line.has("--out");
    // --out alone makes it a batch. --to without it only names the kind of a single output.
    if (!batch) {
        if (line.operands.size() < 2)
            return usageError("convert", "give an input and an output file");
        if (line.has("-j") || line.has("--jobs"))
            return usageError("convert", "-j goes with --to and --out");
        const std::string& output = line.operands.back();
        FileKind outputKind = FileKind::Unknown;
        // --to goes before the output's name: "out.dat" with --to png is written as PNG, and the
        // name is looked at only without --to.
        if (const std::string* to = line.value("--to")) {
            outputKind = kindFromWord(*to);
            if (outputKind == FileKind::Unknown) return usageError("convert", KIND_WORDS);
        } else if (isStandardStream(output)) {
            return usageError("convert", "standard output needs --to KIND");
        } else {
            outputKind = kindFromName(output);
            if (outputKind == FileKind::Unknown)
                return usageError("convert", "cannot tell the kind of " + output +
                                                 " from its name: use .png, .gif, .pbm, .pgm, "
                                                 ".ppm, .pnm, .pam or .iff, or --to KIND");
        }
        const std::vector<std::string> inputs(line.operands.begin(), line.operands.end() - 1);
        // Several inputs can only become pages added to one ILBM file. --replace is left out
        // because it fills a single place.
        const bool adding = settings.import.placement == ImportOptions::Placement::Append ||
                            settings.import.placement == ImportOptions::Placement::Insert;
        if (inputs.size() > 1 && !(outputKind == FileKind::Ilbm && adding))
            return usageError("convert",
                              "many inputs need --to KIND and --out DIR, or an ILBM "
                              "output and --append or --insert K");
        if (outputKind == FileKind::Ilbm && settings.exportOptions.squarePixels)
            return usageError("convert", "--square goes with a PNG, GIF or netpbm output");
        // bits is 0 when --bits was not given, since the option takes nothing below 1.
        if (outputKind != FileKind::Ilbm &&
            (settings.import.bits != 0 || colourMode ||
             settings.import.placement != ImportOptions::Placement::NewFile))
            return usageError("convert",
                              "--bits, --mode, --append, --insert and --replace go with an ILBM "
                              "output");
        if (isStandardStream(output) &&
            settings.import.placement != ImportOptions::Placement::NewFile)
            return usageError("convert",
                              "--append, --insert and --replace edit a file, not "
                              "standard output");
        size_t fromStandardInput = 0;
        // Each "-" adds 1 to the count. The first reading uses the stream up, so a second "-"
        // would have nothing left to read.
        for (const std::string& input : inputs) fromStandardInput += isStandardStream(input);
        if (fromStandardInput > 1)
            return usageError("convert", "standard input (-) can be read only once");
        // Loaded after the usage checks, so a mistake on the command line is reported as such even
        // where no module can be found.
        FilterModule module;
        if (!obtainModule(line, &module)) return EXIT_FAILED;
        // writeIlbm is called directly because it takes the whole list, while convertOne passes it
        // one operand. On the other route the checks above have left exactly one input, so
        // inputs[0] is all there is.
        const bool ok = outputKind == FileKind::Ilbm
                            ? writeIlbm(module, inputs, output, settings, &error)
                            : convertOne(module, inputs[0], output, outputKind, settings, &error);
        if (!ok) {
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
    if (outputKind == FileKind::Ilbm && settings.exportOptions.squarePixels)
        return usageError("convert", "--square goes with a PNG, GIF or netpbm output");
    if (colourMode && outputKind != FileKind::Ilbm)
        return usageError("convert", "--mode goes with an ILBM output (--to iff)");
    // All the jobs share these settings, so each would write its preview to the same file.
    if (colourMode && !settings.colour.preview.empty())
        return usageError("convert", "--preview goes with a single conversion");
    // The batch's own line counts the files; the searches run in parallel say nothing.
    settings.colour.progressLine = false;
    if (line.operands.empty()) return usageError("convert", "no input given");
    // hardware_concurrency may answer 0 when the number is not known; runBatch raises that to 1.
    unsigned threads = std::thread::hardware_concurrency();
    // If both spellings are given, --jobs is read last and wins.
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
        // Compared before a job starts: a/x.png and b/x.png both become x with the same extension
        // in DIR, and two threads could then write one file at the same time.
        if (!outputs.insert(job.output).second)
            return usageError("convert", "two inputs would both be written to " + job.output);
        jobs.push_back(job);
    }
    // Comes after all the names are checked, so that wrong usage leaves no new folder behind.
    if (!ensureFolder(*out, &error)) {
        reportFailure(error);
        return EXIT_FAILED;
    }
    FilterModule module;
    if (!obtainModule(line, &module)) return EXIT_FAILED;
    // convertOne makes and checks its books on the worker that runs it, as they are kept per
    // thread. The module and the settings are shared by reference, so they must stay unchanged
    // while the batch runs.
    const size_t failed = runBatch(jobs, threads, [&](const BatchJob& job, std::string* why) {
        return convertOne(module, job.input, job.output, outputKind, settings, why);
    });
    // One failed file makes the whole command fail, though the other jobs have still been run.
    return failed == 0 ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace host
