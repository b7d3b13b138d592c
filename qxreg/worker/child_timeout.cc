/*
 * Turns the --timeout text into seconds, leaving the default in place when the option is absent or
 * refused.
 */
#include "qxreg/worker/child_timeout.h"

#include <cerrno>
#include <cstdlib>

namespace qxreg {

bool ChildTimeout(const Arguments& arguments, DWORD& seconds, std::string& error) {
    seconds = kDefaultChildSeconds;
    const std::string* text = arguments.Value("--timeout");
    if (!text) return true;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text->c_str(), &end, 10);
    // The end pointer catches trailing text such as "10s", and errno a number too large for long.
    if (text->empty() || *end != '\0' || errno != 0 || value < 1 || value > 3600) {
        error = "--timeout takes a number of seconds from 1 to 3600, not \"" + *text + "\"";
        return false;
    }
    seconds = static_cast<DWORD>(value);
    return true;
}

}  // namespace qxreg
