// The --timeout option of the commands that start child processes.
#pragma once

#include "qxreg/commands/arguments.h"

#include <windows.h>

#include <string>

namespace qxreg {

// Seconds a worker request may take before it counts as hung, unless --timeout says otherwise.
constexpr DWORD kDefaultChildSeconds = 10;

// Seconds from --timeout (1 to 3600), or the default; false with a message
// for anything else.
bool ChildTimeout(const Arguments& arguments, DWORD& seconds, std::string& error);

}  // namespace qxreg
