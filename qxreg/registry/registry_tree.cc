#include "qxreg/registry/registry_tree.h"

#include "common/unique_handle.h"

#include <algorithm>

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
    DWORD longestName = 0, longestData = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                          &longestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return values;
    }
    // Name and data in one call: a value is never read again by its name,
    // which may hold a NUL and then name another value (the default one).
    // The sizes the call reports are used, never a terminator it adds.
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        RegistryValue value;
        rc = RegEnumValueA(key.get(), index, name.data(), &nameLength, nullptr, &value.type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {
            // Written to since it was measured: make room and read it again.
            name.resize(std::max<std::size_t>(name.size() * 2, 16384));
            data.resize(std::max<std::size_t>(data.size() * 2, size + 1));
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            Report(error, rc);
            return values;
        }
        value.name.assign(name.data(), nameLength);
        value.data.assign(data.begin(), data.begin() + size);
        values.push_back(std::move(value));
        ++index;
    }
    Report(error, ERROR_SUCCESS);
    return values;
}

bool KeyExists(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace qxreg
