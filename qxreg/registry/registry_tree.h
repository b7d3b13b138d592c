// Enumerations the library has no function for (category names, a key's
// values, the object maps), through the 8-bit functions as the library reads
// the registry. Export and import copy the tree exactly with exact_tree.h;
// everything the library does offer is read through its QX functions.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

struct RegistryValue {
    std::string name;  // empty for the default value; "\0" (one NUL) is another name
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Names of the subkeys of root\path; `error` receives the platform's error
// number of opening or enumerating (0 when all went well).
std::vector<std::string> ListSubkeys(HKEY root, const std::string& path, LONG* error = nullptr);

// The values of root\path, each with its type and bytes, in index order.
std::vector<RegistryValue> ListValues(HKEY root, const std::string& path, LONG* error = nullptr);

bool KeyExists(HKEY root, const std::string& path);

}  // namespace qxreg
