#include "qxreg/registry/registry_tree.h"

#include "common/unique_handle.h"

#include <algorithm>
#include <cstdio>

namespace qxreg {
namespace {

void Report(LONG* error, LONG value) {
    if (error) *error = value;
}

// Key names have at most 255 characters; the room to spare tells a longer one.
constexpr DWORD kKeyNameCapacity = 1024;

// The 8-bit spelling of a key name, when it reaches exactly that key: not
// empty, no NUL inside, and every character reading back as itself.
bool SpellEightBit(const std::wstring& wide, std::string& name) {
    name.clear();
    if (wide.empty() || wide.find(L'\0') != std::wstring::npos) return false;
    const int chars = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    name.resize(bytes);
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), chars, &name[0], bytes, nullptr, nullptr) != bytes) return false;
    std::wstring back(wide.size(), L'\0');
    return MultiByteToWideChar(CP_ACP, 0, name.data(), bytes, &back[0], chars) == chars && back == wide;
}

}  // namespace

std::vector<Subkey> ListSubkeyEntries(HKEY root, const std::string& path, LONG* error) {
    std::vector<Subkey> subkeys;
    qx::UniqueHKey key;
    LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    if (rc != ERROR_SUCCESS) {
        Report(error, rc);
        return subkeys;
    }
    std::vector<wchar_t> name(kKeyNameCapacity);
    for (DWORD index = 0;; ++index) {
        DWORD length = kKeyNameCapacity;
        rc = RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            Report(error, rc);
            return subkeys;
        }
        Subkey subkey;
        subkey.wide.assign(name.data(), length);
        subkey.spellable = SpellEightBit(subkey.wide, subkey.name);
        subkeys.push_back(std::move(subkey));
    }
    Report(error, ERROR_SUCCESS);
    return subkeys;
}

std::string ReadableName(const std::wstring& wide) {
    std::string out;
    for (wchar_t c : wide) {
        char escape[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
            out += escape;
        } else if (c >= 0x80) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> ListSubkeys(HKEY root, const std::string& path, LONG* error) {
    std::vector<std::string> names;
    for (Subkey& subkey : ListSubkeyEntries(root, path, error))
        if (subkey.spellable) names.push_back(std::move(subkey.name));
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

bool KeyIsMissing(HKEY root, const std::string& path) {
    qx::UniqueHKey key;
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_FILE_NOT_FOUND;
}

}  // namespace qxreg
