// fltCallWithReason: runs one of the four operations, or an extended save, and hands the host,
// beside the code of its table, the exact reason the operation ended with.
#include "abi/flt_exports.h"
#include "filter/call_outcome.h"

extern "C" FLT_EXPORT int32_t FLT_CALL fltCallWithReason(FltReasonRequest* call) {
    if (call == nullptr) return ERR_BAD_FORMAT;
    CallOutcome outcome = moduleOutcome(ERR_UNSUPPORTED);
    if (call->request == nullptr) outcome = moduleOutcome(ERR_BAD_FORMAT);
    else switch (call->operation) {
            case FLT_OPERATION_INFO:
                outcome = runInfo(static_cast<FltInfoRequest*>(call->request));
                break;
            case FLT_OPERATION_LOAD:
                outcome = runLoad(static_cast<FltLoadRequest*>(call->request));
                break;
            case FLT_OPERATION_SAVE:
                outcome = runSave(static_cast<FltSaveRequest*>(call->request));
                break;
            case FLT_OPERATION_DELETE_PAGE:
                outcome = runDeletePage(static_cast<FltDeleteRequest*>(call->request));
                break;
            case FLT_OPERATION_SAVE_EXTENDED:
                outcome = runSaveExtended(static_cast<FltSaveRequest*>(call->request),
                                          static_cast<const FltSaveExtras*>(call->extras));
                break;
            default:
                break;
        }
    call->reason = outcome.reason;
    return outcome.code;
}
