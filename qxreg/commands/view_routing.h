// Which architecture's qxreg runs a command. The library reads and writes the
// registry view of the process it is loaded in, and a process loads only
// modules of its own architecture, so a command on the other view, or on a
// module of the other architecture, is run by the other architecture's qxreg
// (peer_tool.h) with the same command line, its output and exit status
// passed on as they are.
#pragma once

#include "qxreg/commands/command.h"

#include <string>
#include <vector>

namespace qxreg {

// False when this qxreg runs the command itself. True when it was handled
// otherwise, with `status` its exit status: run by the other qxreg, or
// refused (a --view that is neither 32 nor 64, or that contradicts the
// module's own, a view the system does not have, no other qxreg found).
// `words` is the whole command line, the command's name first.
bool RouteToView(const Command& command, const Arguments& arguments, const std::vector<std::string>& words,
                 int& status);

}  // namespace qxreg
