// The filter module as the library loads it: from ILBM_MODULE when that is set, else from
// beside the library itself, where the build and the installation both put it.
#pragma once
#include "host/filter_module.h"
#include "lib/call_guard.h"

namespace ilbmlib {

ilbm_status loadModule(host::FilterModule* module, Failure* failure);

}  // namespace ilbmlib
