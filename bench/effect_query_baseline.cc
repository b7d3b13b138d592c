/*
 * Reads the registered effects straight from the registry, in two shapes that share only the key
 * paths and the result type. The query shape runs EnumerateCategory twice, first to size an array
 * and then to fill it, and afterwards calls ReadFriendlyName for each identifier. The lister shape
 * does everything in one loop and reuses the entry's own text as the key name, so it never
 * converts an identifier back to text. Both open a component key per effect and keep no state
 * between calls.
 */
#include "bench/effect_query_baseline.h"

#include "common/unique_handle.h"

#include <objbase.h>

#include <cstring>
#include <memory>

namespace bench {
namespace {

constexpr char kCategory[] = "SOFTWARE\\Lorvane\\Component Installed\\Category\\CATEGORY_Effect";
constexpr char kComponentRoot[] = "SOFTWARE\\Lorvane\\Component Installed\\";

// One pass over the category's subkeys; converts each name when `ids` is given.
bool EnumerateCategory(CLSID* ids, DWORD& count) {
    qx::UniqueHKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCategory, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD capacity = count;
    DWORD filled = 0;
    char name[1025];
    for (DWORD index = 0; index < subkeys; ++index) {
        // Reset for each entry, because the call overwrites it with the length of the name it
        // returned.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        if (!ids) {
            ++filled;
            continue;
        }
        // The key is reopened for this pass, so it may have gained entries since the count;
        // stopping here keeps writes inside the array.
        if (filled == capacity) break;
        wchar_t wide[1024];
        MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 1024);
        CLSIDFromString(wide, &ids[filled]);
        ++filled;
    }
    count = filled;
    return true;
}

void ReadFriendlyName(const CLSID& id, char (&name)[256]) {
    name[0] = '\0';
    qx::UniqueCoTaskWString wide;
    if (FAILED(StringFromCLSID(id, wide.put()))) return;
    char path[1024];
    std::memcpy(path, kComponentRoot, sizeof kComponentRoot - 1);
    // 39 bytes hold the 38 characters of "{...}" and the terminator, written over the place of the
    // root's own terminator.
    WideCharToMultiByte(CP_ACP, 0, wide.get(), -1, path + sizeof kComponentRoot - 1, 39, nullptr, nullptr);
    path[sizeof kComponentRoot - 1 + 38] = '\0';

    qx::UniqueHKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    DWORD size = sizeof name;
    DWORD type = REG_NONE;
    // A string value's size counts its terminator, so a last byte other than null means the text
    // is unterminated; the name is then left empty.
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || name[size - 1] != '\0')
        name[0] = '\0';
}

}  // namespace

bool HandWrittenLister(std::vector<ListedEffect>& effects) {
    effects.clear();
    qx::UniqueHKey category;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCategory, 0, KEY_READ, category.put()) != ERROR_SUCCESS) return false;
    char entry[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof entry;
        const LONG rc = RegEnumKeyExA(category.get(), index, entry, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return true;
        if (rc != ERROR_SUCCESS) return false;
        wchar_t wide[39];
        CLSID id;
        // Entries that are not identifier text are skipped, not treated as a failure; 38
        // characters plus the terminator exactly fill `wide`.
        if (length != 38 || MultiByteToWideChar(CP_ACP, 0, entry, -1, wide, 39) == 0 ||
            FAILED(CLSIDFromString(wide, &id)))
            continue;
        char path[sizeof kComponentRoot + 38];
        std::memcpy(path, kComponentRoot, sizeof kComponentRoot - 1);
        std::memcpy(path + sizeof kComponentRoot - 1, entry, 39);
        char name[256] = "";
        qx::UniqueHKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            // One byte is held back so that `name[size]` stays in bounds even when the value fills
            // the rest.
            DWORD size = sizeof name - 1, type = REG_NONE;
            if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                name[size] = '\0';
            else
                name[0] = '\0';
        }
        // An effect whose component key or name cannot be read is still listed, with an empty
        // name.
        effects.push_back(ListedEffect{name, id});
    }
}

bool HandWrittenEffectQuery(std::vector<ListedEffect>& effects) {
    DWORD count = 0;
    if (!EnumerateCategory(nullptr, count)) return false;
    std::unique_ptr<CLSID[]> ids(new CLSID[count]);
    if (!EnumerateCategory(ids.get(), count)) return false;
    // Cleared only after both passes succeed, so a failed query leaves the caller's list as it
    // was.
    effects.clear();
    effects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        char name[256];
        ReadFriendlyName(ids[i], name);
        effects.push_back(ListedEffect{name, ids[i]});
    }
    return true;
}

}  // namespace bench
