#include "effects/effect_listing.h"

#include "common/unique_handle.h"
#include "registry/category_entry.h"
#include "common/registry_layout.h"
#include "registry/bounded_text.h"

#include <cstdio>
#include <cstring>

namespace qx {
namespace {

// The start of a path below "Component Installed" (none when root is that key).
KeyPath Below(const char* componentRoot) {
    KeyPath path;
    if (componentRoot) path.Append(componentRoot).Append("\\");
    return path;
}

// The friendly name in the open component key, or empty when it cannot be
// read (another type than text, too long for the buffer). The query's result.
LONG QueryFriendlyName(HKEY key, std::string& name) {
    name.clear();
    char text[256];
    DWORD type = REG_NONE;
    DWORD size = sizeof text;
    LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return rc;
    // A text stored without its terminator is one when the terminator fits.
    if (size < sizeof text) text[size] = '\0';
    if (std::memchr(text, '\0', sizeof text)) name.assign(text);
    return rc;
}

// An effect whose name cannot be read (no key, no default value, denied, too
// long for the buffer, another type than text) is still listed, with an
// empty name. `name` holds the entry's text on the way in.
void ReadFriendlyName(HKEY root, const char* componentRoot, REGSAM view, std::string& name) {
    KeyPath path = Below(componentRoot);
    path.Append(name.c_str());
    name.clear();
    if (!path.ok()) return;
    UniqueHKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return;
    QueryFriendlyName(key.get(), name);
}

// A key opened as itself is a link when it holds the link's target: a link
// holds no other value, so its own default value is never there to be read.
bool IsLink(HKEY key) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// ReadFriendlyName of the key `name` (one level) below the open
// "Component Installed" key, opened as itself; false when it was a link or
// would not open as itself, and the name was read as ReadFriendlyName does.
bool ReadFriendlyNameAsItself(HKEY componentRoot, REGSAM view, std::string& name) {
    UniqueHKey key;
    LONG rc = RegOpenKeyExA(componentRoot, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | view, key.put());
    if (rc == ERROR_FILE_NOT_FOUND) {
        name.clear();
        return true;
    }
    if (rc == ERROR_SUCCESS) {
        const std::string keyName = name;
        if (QueryFriendlyName(key.get(), name) != ERROR_FILE_NOT_FOUND || !IsLink(key.get())) return true;
        name = keyName;
    }
    // A link, or denied as itself (a link's own access is not its target's).
    ReadFriendlyName(componentRoot, nullptr, view, name);
    return false;
}

}  // namespace

KeyPath EffectCategoryPath() {
    KeyPath path;
    path.Append(kCategoryKey).Append("\\").Append(kEffectCategory);
    return path;
}

LONG ListEntries(HKEY category, std::vector<ListedEffect>& effects) {
    // The entries' own texts name the component keys (an accepted entry is
    // the braced class identifier text, which the registry matches in any
    // case): each is kept in the name until the name is read. The elements
    // already in `effects` are written over, so that reading a listing again
    // reuses its texts' storage instead of freeing and allocating each.
    std::size_t listed = 0;
    wchar_t name[1025];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(sizeof name / sizeof name[0]);
        LONG rc = RegEnumKeyExW(category, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            effects.clear();
            return rc;
        }
        CLSID classId;
        // The rule QXEnumComponents applies; an accepted name is plain ASCII.
        if (!ClassIdOfCategoryEntry(name, length, classId)) continue;
        if (listed == effects.size()) effects.emplace_back();
        effects[listed].name.assign(name, name + length);
        effects[listed].classId = classId;
        ++listed;
    }
    effects.resize(listed);
    return ERROR_SUCCESS;
}

ClassIdKeyName::ClassIdKeyName(const CLSID& id) {
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
}

bool ReadFriendlyNames(HKEY componentRoot, REGSAM view, std::vector<ListedEffect>& effects) {
    bool noLink = true;
    for (ListedEffect& effect : effects) {
        // The registry matches the class identifier's text in any case, so
        // the upper-case one names the entry's component key.
        effect.name.assign(ClassIdKeyName(effect.classId).text);
        if (!ReadFriendlyNameAsItself(componentRoot, view, effect.name)) noLink = false;
    }
    return noLink;
}

void RecheckFriendlyNames(HKEY componentRoot, REGSAM view, std::vector<ListedEffect>& effects) {
    for (ListedEffect& effect : effects) {
        // Each key was read as itself and was no link; making one a link
        // takes deleting it, which is signalled.
        UniqueHKey key;
        if (RegOpenKeyExA(componentRoot, ClassIdKeyName(effect.classId).text, REG_OPTION_OPEN_LINK, KEY_READ | view,
                          key.put()) != ERROR_SUCCESS)
            effect.name.clear();
        else if (effect.name.empty())
            QueryFriendlyName(key.get(), effect.name);
    }
}

LONG ListEffects(HKEY root, const char* componentRoot, REGSAM view, std::vector<ListedEffect>& effects) {
    KeyPath path = Below(componentRoot);
    path.Append(EffectCategoryPath().c_str());
    if (!path.ok()) {
        effects.clear();
        return ERROR_BAD_PATHNAME;
    }
    {
        UniqueHKey category;
        LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, category.put());
        if (rc == ERROR_SUCCESS) rc = ListEntries(category.get(), effects);
        if (rc != ERROR_SUCCESS) {
            effects.clear();
            return rc;
        }
    }
    for (ListedEffect& effect : effects) ReadFriendlyName(root, componentRoot, view, effect.name);
    return ERROR_SUCCESS;
}

}  // namespace qx
