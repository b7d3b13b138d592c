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
