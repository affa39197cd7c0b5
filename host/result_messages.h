// One sentence for every result the module can return, worded for what the tool was doing.
#pragma once
#include <string>

#include "abi/result_codes.h"

namespace host {

enum class Operation {
    Describe,  // fltInfo on a file the tool opened
    Load,      // fltLoad after fltInfo has accepted the page
    Save,      // fltSave of a new single-page file
    AddPage,   // fltSave into a multi-page file
    Delete,    // fltDeletePage
};

// The sentence, without the file name, for a result other than SUCCESS.
std::string describeResult(Result result, Operation operation);

}  // namespace host
