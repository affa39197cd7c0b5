// fltDeletePage: opens the file for writing and has the page cut out of it.
#include "abi/flt_exports.h"
#include "codec/checked_io.h"
#include "container/page_deletion.h"
#include "abi/kernel_imports.h"
#include "filter/call_outcome.h"

CallOutcome runDeletePage(FltDeleteRequest* request) {
    if (request == nullptr || request->fileName == nullptr) return moduleOutcome(ERR_NO_FILE_NAME);
    const int32_t file = openFile(request->fileName, KERNEL_OPEN_BINARY | KERNEL_OPEN_READ_WRITE,
                                  KERNEL_PERMIT_WRITE);
    if (file < 0) return moduleOutcome(ERR_OPEN_FOR_WRITE);
    const Result result = deletePage(file, request->pageNumber);
    // A close that fails may have lost what was written last (a delayed write error).
    const bool closed = closeFile(file);
    return moduleOutcome(result == SUCCESS && !closed ? ERR_WRITE : result);
}

extern "C" FLT_EXPORT int32_t FLT_CALL fltDeletePage(FltDeleteRequest* request) {
    return runDeletePage(request).code;
}
