#include "container/page_placement.h"

Result placeSavedPage(int32_t, const FltSaveRequest*, Result resultSoFar) { return resultSoFar; }
