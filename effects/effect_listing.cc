#include "effects/effect_listing.h"

#include "common/unique_handle.h"
#include "registry/category_entry.h"
#include "common/registry_layout.h"
#include "registry/bounded_text.h"

#include <cstring>

namespace qx {
namespace {

// The start of a path below "Component Installed" (none when root is that key).
KeyPath Below(const char* componentRoot) {
    KeyPath path;
    if (componentRoot) path.Append(componentRoot).Append("\\");
    return path;
}

// An effect whose name cannot be read (no key, no default value, denied, too
// long for the buffer, another type than text) is still listed, with an
// empty name.
std::string FriendlyName(HKEY root, const char* componentRoot, REGSAM view, const char* entry) {
    KeyPath path = Below(componentRoot);
    path.Append(entry);
    if (!path.ok()) return std::string();
    UniqueHKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS)
        return std::string();
    char name[256];
    DWORD type = REG_NONE;
    DWORD size = sizeof name;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    // A text stored without its terminator is one when the terminator fits.
    if (size < sizeof name) name[size] = '\0';
    if (!std::memchr(name, '\0', sizeof name)) return std::string();
    return name;
}

}  // namespace

LONG ListEffects(HKEY root, const char* componentRoot, REGSAM view, std::vector<ListedEffect>& effects) {
    effects.clear();
    KeyPath path = Below(componentRoot);
    path.Append("Category\\").Append(kEffectCategory);
    if (!path.ok()) return ERROR_BAD_PATHNAME;

    // The entries' own texts name the component keys: an accepted entry is
    // the braced class identifier text, which the registry matches in any case.
    std::vector<std::string> entries;
    {
        UniqueHKey category;
        LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, category.put());
        if (rc != ERROR_SUCCESS) return rc;
        wchar_t name[1025];
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(sizeof name / sizeof name[0]);
            rc = RegEnumKeyExW(category.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) {
                effects.clear();
                return rc;
            }
            CLSID classId;
            // The rule QXEnumComponents applies; an accepted name is plain ASCII.
            if (!ClassIdOfCategoryEntry(name, length, classId)) continue;
            effects.push_back(ListedEffect{std::string(), classId});
            entries.emplace_back(name, name + length);
        }
    }
    for (std::size_t i = 0; i < effects.size(); ++i) effects[i].name = FriendlyName(root, componentRoot, view, entries[i].c_str());
    return ERROR_SUCCESS;
}

}  // namespace qx
