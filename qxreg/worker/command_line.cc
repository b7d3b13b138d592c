#include "qxreg/worker/command_line.h"

namespace qxreg {

std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    // Backslashes are literal except before a quote, where they pair up.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments) {
    // The program name ends at the next quote, with no escapes: quote it plainly.
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments) line += " " + QuoteArgument(argument);
    return line;
}

}  // namespace qxreg
