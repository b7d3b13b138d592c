#include "qxreg/registry/exact_tree.h"

#include "qxreg/output/system_messages.h"
#include "qxreg/output/text_encoding.h"
#include "qxreg/registry/native_key.h"

#include <winternl.h>

#include <algorithm>

extern "C" NTSTATUS NTAPI NtDeleteKey(HANDLE key);

namespace qxreg {
namespace {

// A full key name is at most 255 characters, a value name 16,383.
constexpr DWORD kLongestKeyName = 255;
// The platform nests keys at most 512 levels deep; the walk stops there
// whatever the registry holds, so its recursion is bounded.
constexpr int kDeepestLevel = 512;

LONG OpenChild(HKEY parent, const std::wstring& name, REGSAM access, qx::UniqueHKey& key) {
    return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, key.put());
}

// The key's measure: how many values and subkeys it holds and the longest
// names and data, so each enumeration reads with buffers sized once and
// stops at the count instead of asking for one item past the last.
struct KeyMeasure {
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
};

// An item gone since the key was measured ends the enumeration early (no
// more items); one added since is not read.
void ReadValues(HKEY key, const KeyMeasure& measure, ExactKey& node) {
    if (measure.values == 0) return;
    std::vector<wchar_t> name(measure.longestName + 1);
    std::vector<BYTE> data(measure.longestData + 2);
    for (DWORD index = 0; index < measure.values;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LONG rc = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_NO_MORE_ITEMS) return;
        if (rc == ERROR_MORE_DATA) {
            // Written to since the key was measured: make room and read it again.
            name.resize(std::max<std::size_t>(name.size() * 2, 16384));
            data.resize(std::max<std::size_t>(data.size() * 2, size + 2));
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            node.errors.push_back("values: " + Win32ErrorText(rc));
            return;
        }
        ExactValue value;
        value.name = Utf8FromWide(std::wstring(name.data(), nameLength));
        value.type = type;
        value.data.assign(data.begin(), data.begin() + size);
        node.values.push_back(std::move(value));
        ++index;
    }
}

void ReadKey(HKEY key, ExactKey& node, int depth);

void ReadSubkeys(HKEY key, const KeyMeasure& measure, ExactKey& node, int depth) {
    if (measure.subkeys == 0) return;
    if (depth == kDeepestLevel) {
        node.errors.push_back("subkeys: deeper than " + std::to_string(kDeepestLevel) + " levels, not read");
        return;
    }
    std::vector<wchar_t> name(std::max(measure.longestSubkey, kLongestKeyName) + 1);
    for (DWORD index = 0; index < measure.subkeys; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        LONG rc = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return;
        if (rc != ERROR_SUCCESS) {
            node.errors.push_back("subkeys: " + Win32ErrorText(rc));
            return;
        }
        const std::wstring wide(name.data(), length);
        ExactKey child;
        child.name = Utf8FromWide(wide);
        if (wide.find(L'\0') != std::wstring::npos) {
            // Opening by name would reach another key, the one named up to the NUL.
            child.errors.push_back("key: its name holds a NUL, so it cannot be opened by name");
        } else {
            qx::UniqueHKey opened;
            rc = OpenChild(key, wide, KEY_READ, opened);
            if (rc == ERROR_SUCCESS)
                ReadKey(opened.get(), child, depth + 1);
            else
                child.errors.push_back("key: " + Win32ErrorText(rc));
        }
        node.subkeys.push_back(std::move(child));
    }
}

void ReadKey(HKEY key, ExactKey& node, int depth) {
    KeyMeasure measure;
    LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &measure.subkeys, &measure.longestSubkey, nullptr,
                               &measure.values, &measure.longestName, &measure.longestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        node.errors.push_back("key: " + Win32ErrorText(rc));
        return;
    }
    ReadValues(key, measure, node);
    ReadSubkeys(key, measure, node, depth);
}

// The key `name` (its length counts: a NUL inside is part of it) below
// `parent`, opened as itself, to be emptied and deleted.
LONG OpenExactly(HKEY parent, const std::wstring& name, qx::UniqueHKey& key) {
    return OpenExactSubkey(parent, name, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, key);
}

}  // namespace

LONG DeleteExactTree(HKEY parent, const std::string& name) {
    const std::wstring wide = WideFromUtf8(name);
    if (wide.empty()) return ERROR_BADKEY;
    // The keys from the given one down to the one being emptied, each with
    // the index of its first subkey not yet found undeletable.
    struct Level {
        qx::UniqueHKey key;
        DWORD next = 0;
    };
    std::vector<Level> levels(1);
    LONG first = OpenExactly(parent, wide, levels.back().key);
    if (first != ERROR_SUCCESS) return first;
    std::vector<wchar_t> child(kLongestKeyName + 1);
    while (!levels.empty()) {
        Level& level = levels.back();
        DWORD length = static_cast<DWORD>(child.size());
        LONG rc = RegEnumKeyExW(level.key.get(), level.next, child.data(), &length, nullptr, nullptr, nullptr,
                                nullptr);
        if (rc == ERROR_SUCCESS) {
            Level below;
            rc = OpenExactly(level.key.get(), std::wstring(child.data(), length), below.key);
            if (rc == ERROR_SUCCESS) {
                levels.push_back(std::move(below));
                continue;
            }
            ++level.next;
        } else if (rc == ERROR_NO_MORE_ITEMS) {
            // Through its own handle: a link goes, not its target.
            const NTSTATUS status = NtDeleteKey(level.key.get());
            rc = NT_SUCCESS(status) ? ERROR_SUCCESS : static_cast<LONG>(RtlNtStatusToDosError(status));
            levels.pop_back();
            // A key that stays is passed over in its parent's enumeration.
            if (rc != ERROR_SUCCESS && !levels.empty()) ++levels.back().next;
        } else {
            levels.pop_back();
            if (!levels.empty()) ++levels.back().next;
        }
        if (rc != ERROR_SUCCESS && first == ERROR_SUCCESS) first = rc;
    }
    return first;
}

bool ReadExactTree(HKEY root, const std::string& path, ExactKey& tree, LONG& error) {
    qx::UniqueHKey key;
    error = RegOpenKeyExW(root, WideFromUtf8(path).c_str(), 0, KEY_READ, key.put());
    if (error != ERROR_SUCCESS) return false;
    ReadKey(key.get(), tree, 0);
    return true;
}

bool IsLinkKey(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

LONG OpenWithoutLinks(HKEY root, const std::string& path, REGSAM access, qx::UniqueHKey& out, bool& isLink) {
    isLink = false;
    out.reset();
    const std::wstring wide = WideFromUtf8(path);
    qx::UniqueHKey current;
    HKEY parent = root;
    for (std::size_t start = 0; start <= wide.size();) {
        std::size_t end = wide.find(L'\\', start);
        if (end == std::wstring::npos) end = wide.size();
        qx::UniqueHKey next;
        LONG rc = OpenChild(parent, wide.substr(start, end - start), access, next);
        if (rc != ERROR_SUCCESS) return rc;
        if (IsLinkKey(next.get())) isLink = true;
        current = std::move(next);
        parent = current.get();
        start = end + 1;
    }
    out = std::move(current);
    return ERROR_SUCCESS;
}

bool SameRegistryName(const std::string& a, const std::string& b) {
    const std::wstring wa = WideFromUtf8(a), wb = WideFromUtf8(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace qxreg
