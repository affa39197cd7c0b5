// The help text of the tool and of each command.
#pragma once

namespace host {

extern const char* const TOOL_HELP;
extern const char* const INFO_HELP;
extern const char* const CONVERT_HELP;
extern const char* const PAGES_HELP;
extern const char* const DELETE_HELP;
extern const char* const HELP_HELP;
// The version of the tool and module, "0.1".
extern const char* const TOOL_VERSION;

}  // namespace host
