// What one call of an export comes to: the host's code that the export returns and the exact
// reason behind it, which fltCallWithReason reports too. The drivers run the four operations
// into an outcome; the exports return its code.
#pragma once
#include "abi/host_records.h"
#include "abi/result_codes.h"
#include "abi/save_extras.h"

struct CallOutcome {
    Result code;    // of the host's table, or a host callback's value
    Result reason;  // the module's exact reason (the callback's value after a callback stop)
};

// A result of the module's own, answered with the host's code for it.
constexpr CallOutcome moduleOutcome(Result reason) { return {hostCodeFor(reason), reason}; }
// A failure that the host's table names with `code` whatever its reason (a reader failure
// during a load is ERR_BAD_FORMAT).
constexpr CallOutcome namedOutcome(Result code, Result reason) { return {code, reason}; }
// A host callback's value, returned unchanged.
constexpr CallOutcome callbackOutcome(Result value) { return {value, value}; }

CallOutcome runInfo(FltInfoRequest* request);
CallOutcome runLoad(FltLoadRequest* request);
CallOutcome runSave(FltSaveRequest* request);
CallOutcome runSaveExtended(FltSaveRequest* request, const FltSaveExtras* extras);
CallOutcome runDeletePage(FltDeleteRequest* request);
