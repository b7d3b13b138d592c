// A child process run to its end, its standard output collected.
#pragma once

#include <string>

namespace bench {

// Where the child's standard error goes: into `output` with its standard
// output, or to this process's own standard error.
enum class ChildErrors { kCollected, kPassedOn };

// Runs `command` (a command line) and waits for it; false when it could not
// be started or exited with a code other than 0.
bool RunChild(const std::string& command, std::string* output, ChildErrors errors = ChildErrors::kCollected);

}  // namespace bench
