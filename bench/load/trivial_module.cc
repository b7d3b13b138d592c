// fxbench_trivial_module.dll: the load benchmark's yardstick, a C++ module as
// small as one can be that still uses the shared C++ runtime the library uses
// (a string, an exception), built with the project's flags.
#include <windows.h>

#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int TrivialLength(const char* text) {
    try {
        std::string copy(text ? text : "");
        if (copy.size() > 1000) throw std::length_error("long");
        return static_cast<int>(copy.size());
    } catch (const std::exception&) {
        return -1;
    }
}
