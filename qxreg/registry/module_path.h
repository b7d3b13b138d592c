// Modules named on the command line or in the registry.
#pragma once

#include "common/unique_handle.h"

#include <string>

namespace qxreg {

// The full path of a loaded module (GetModuleFileNameA).
std::string ModuleFileName(HMODULE module);

// The folder of the running executable, the "host" whose folder the library
// puts in front of a bare "File" name.
std::string HostFolder();

// Where the library's instantiation looks for a "File" value: a bare file
// name (PathIsFileSpecA) beside the host executable, anything else unchanged.
std::string ResolveLikeInstantiation(const std::string& file);

bool FileExists(const std::string& path);

}  // namespace qxreg

namespace qxreg {

// How a component's "File" value leads to a module file.
struct ResolvedFile {
    std::string path;  // empty when nothing was found
    const char* how;   // the rule applied, in words; empty when the path is used as it is
};

// A framework filter's module is loaded by the effect manager with the path
// unchanged (the loader's own search, SearchPathA here); every other
// component's by instantiation (ResolveLikeInstantiation).
ResolvedFile ResolveComponentFile(const std::string& file, bool frameworkFilter);

}  // namespace qxreg
