// A child process run to its end, its standard output collected.
#pragma once

#include <string>

namespace bench {

// Runs `command` (a command line) and waits for it; false when it could not
// be started or exited with a code other than 0.
bool RunChild(const std::string& command, std::string* output);

}  // namespace bench
