// Where a component's "File" value leads: the rule the library applies to
// it (the library's own source), in code and in words for the tool's output.
#pragma once

#include <string>

namespace qxreg {

// How a component's "File" value leads to a module file.
struct ResolvedFile {
    std::string path;  // empty when the library loads nothing for the value
    const char* how;   // the rule applied, in words; empty when the path is used as it is
};

// Where the effect manager and instantiation alike load a component's module
// from, with qxreg.exe as the host: a full path as it is, any other under the
// host executable's folder; never through the current folder or PATH.
ResolvedFile LocateModuleFile(const std::string& file);

}  // namespace qxreg
