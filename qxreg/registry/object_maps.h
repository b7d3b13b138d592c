// A component's object maps (object name -> object identifier), machine and user.
#pragma once

#include "qxreg/registry/registry_tree.h"

#include <string>
#include <vector>

namespace qxreg {

struct ObjectMapEntry {
    RegistryValue value;
    bool isIdentifier = false;  // a 16-byte REG_BINARY, as the library writes them
    GUID identifier = {};
};

struct ObjectMap {
    bool exists = false;
    LONG error = 0;  // the platform's error for an existing map that cannot be read
    std::vector<ObjectMapEntry> entries;
};

// root\SOFTWARE\Lorvane\Component Installed\{component}\Object ID Map.
ObjectMap ReadObjectMap(HKEY root, const std::string& componentKeyPath);
// The map below a component key already open.
ObjectMap ReadObjectMapBelow(HKEY componentKey);

}  // namespace qxreg
