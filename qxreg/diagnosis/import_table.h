// The DLL names a module's import table lists, read from the file as it lies
// on disk: nothing of the module runs and nothing is loaded. The file is
// input (any module a user names or the registry points at), so every
// offset is checked against the file's size before it is followed.
#pragma once

#include <string>
#include <vector>

namespace qxreg {

// The names in the order the table lists them ("EffectManager.dll",
// "KERNEL32.dll"); an image with no import table has none. False, with the
// reason in words, for a file that cannot be read or is no PE image (32- or
// 64-bit), or whose table leads outside the file. Imports bound late (the
// delay-load table) are not listed: the loader does not look for them when
// the module loads.
bool ReadImportedNames(const std::string& path, std::vector<std::string>& names, std::string& error);

}  // namespace qxreg
