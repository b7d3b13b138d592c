#include "qxreg/registry/object_maps.h"

#include "common/registry_layout.h"

#include <cstring>

namespace qxreg {

namespace {

ObjectMap MapOf(HKEY root, const std::string& path) {
    ObjectMap map;
    LONG error = ERROR_SUCCESS;
    std::vector<RegistryValue> values = ListValues(root, path, &error);
    if (error == ERROR_FILE_NOT_FOUND) return map;
    map.exists = true;
    map.error = error;
    for (RegistryValue& value : values) {
        ObjectMapEntry entry;
        entry.isIdentifier = value.type == REG_BINARY && value.data.size() == sizeof(GUID);
        if (entry.isIdentifier) std::memcpy(&entry.identifier, value.data.data(), sizeof(GUID));
        entry.value = std::move(value);
        map.entries.push_back(std::move(entry));
    }
    return map;
}

}  // namespace

ObjectMap ReadObjectMap(HKEY root, const std::string& componentKeyPath) {
    return MapOf(root, componentKeyPath + "\\" + qx::kObjectMapKey);
}

ObjectMap ReadObjectMapBelow(HKEY componentKey) { return MapOf(componentKey, qx::kObjectMapKey); }

}  // namespace qxreg
