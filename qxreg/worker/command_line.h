// Command lines for child processes, quoted so that the child's argument
// parsing (the CommandLineToArgvW rules) gives back each argument unchanged.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

std::string QuoteArgument(const std::string& argument);
// The program's path and the arguments, each quoted where it needs to be.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace qxreg
