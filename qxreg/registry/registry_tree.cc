#include "qxreg/registry/registry_tree.h"

#include "common/unique_handle.h"

namespace qxreg {
namespace {

void Report(LONG* error, LONG value) {
    if (error) *error = value;
}

}  // namespace

std::vector<std::string> ListSubkeys(HKEY root, const std::string& path, LONG* error) {
    std::vector<std::string> names;
    qx::UniqueHKey key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return names;
    }
    DWORD longest = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return names;
    }
    std::vector<char> name(longest + 1);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        rc = RegEnumKeyExA(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            Report(error, rc);
            return names;
        }
        names.emplace_back(name.data(), length);
    }
    Report(error, ERROR_SUCCESS);
    return names;
}

std::vector<RegistryValue> ListValues(HKEY root, const std::string& path, LONG* error) {
    std::vector<RegistryValue> values;
    qx::UniqueHKey key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return values;
    }
    DWORD longestName = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                          nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return values;
    }
    std::vector<char> name(longestName + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = 0;
        RegistryValue value;
        rc = RegEnumValueA(key.get(), index, name.data(), &nameLength, nullptr, &value.type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            Report(error, rc);
            return values;
        }
        value.name.assign(name.data(), nameLength);
        // A buffer of exactly the stored size: with room to spare, the
        // platform adds a terminator that a text value may not have.
        value.data.resize(size);
        if (size > 0) {
            rc = RegQueryValueExA(key.get(), value.name.c_str(), nullptr, &value.type, value.data.data(), &size);
            if (rc != ERROR_SUCCESS) {
                Report(error, rc);
                return values;
            }
            value.data.resize(size);
        }
        values.push_back(std::move(value));
    }
    Report(error, ERROR_SUCCESS);
    return values;
}

bool KeyExists(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace qxreg
