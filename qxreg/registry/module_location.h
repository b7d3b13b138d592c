// Where a component's "File" value leads: the rule the library applies to
// it, in code and in words for the tool's output.
#pragma once

#include <string>

namespace qxreg {

// How a component's "File" value leads to a module file.
struct ResolvedFile {
    std::string path;  // empty when nothing was found
    const char* how;   // the rule applied, in words; empty when the path is used as it is
};

// A framework filter's module is loaded by the effect manager with the path
// unchanged (the loader's own search, SearchPathA here); every other
// component's by instantiation (ResolveLikeInstantiation).
ResolvedFile LocateModuleFile(const std::string& file, bool frameworkFilter);

}  // namespace qxreg
