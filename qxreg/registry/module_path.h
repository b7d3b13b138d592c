// Modules named on the command line or in the registry.
#pragma once

#include "common/unique_handle.h"

#include <string>

namespace qxreg {

// The full path of a loaded module (GetModuleFileNameA).
std::string ModuleFileName(HMODULE module);

// The folder of the running executable.
std::string HostFolder();

bool FileExists(const std::string& path);

}  // namespace qxreg
