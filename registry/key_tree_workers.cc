// The tree workers: deletion and copy of a key with everything below it.
// Registry content is input here. Each walks the whole tree first, opening
// every key as itself (REG_OPTION_OPEN_LINK, so a symbolic link is never
// entered) and checking every name and the depth, and only then changes
// anything: a tree it refuses stays as it was. The walks keep their place on
// a stack of their own, bounded by the platform's nesting limit; a name that
// the 8-bit calls cannot spell is refused, since its 8-bit spelling reaches
// another key (the empty name, the parent itself).
#include "registry/registry_workers.h"

#include "common/unique_handle.h"
#include "registry/named_key.h"


#include <cwchar>
#include <string>
#include <vector>

namespace qx {
namespace {

// The platform nests keys at most 512 levels deep, so no tree it made goes
// deeper; a walk that would is on a loop or on content made to crash it.
constexpr std::size_t kMaxTreeDepth = 512;
// Key names have at most 255 characters; the room to spare tells a longer one.
constexpr DWORD kKeyNameCapacity = 1024;

// The walks' own refusals.
constexpr LONG kUnspellableName = ERROR_INVALID_NAME;
constexpr LONG kTooDeep = ERROR_REGISTRY_CORRUPT;
constexpr LONG kRefused = ERROR_INVALID_PARAMETER;

// The 8-bit spelling of a name that the wide enumeration reported, when it
// names exactly that entry: no NUL inside (the 8-bit text would end there),
// and every character reads back as itself (the code page spells what it
// lacks as "?" or a look-alike: a full-width backslash as a path separator).
// The empty name is the default value, but for a key it opens the parent.
bool SpellEightBit(const wchar_t* wide, DWORD length, bool isKey, std::string& name) {
    name.clear();
    if (length == 0) return !isKey;
    if (std::wmemchr(wide, L'\0', length)) return false;
    const int chars = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, chars, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    name.resize(bytes);
    if (WideCharToMultiByte(CP_ACP, 0, wide, chars, &name[0], bytes, nullptr, nullptr) != bytes) return false;
    std::wstring back(length, L'\0');
    return MultiByteToWideChar(CP_ACP, 0, name.data(), bytes, &back[0], chars) == chars &&
           back.compare(0, length, wide, length) == 0;
}

LONG SubkeyName(HKEY key, DWORD index, std::string& name) {
    wchar_t wide[kKeyNameCapacity];
    DWORD length = kKeyNameCapacity;
    LONG rc = RegEnumKeyExW(key, index, wide, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return SpellEightBit(wide, length, true, name) ? ERROR_SUCCESS : kUnspellableName;
}

// The full name that root\subkey has, or would have once created, without
// creating anything: the name of its deepest key that opens (opening resolves
// links on the way, so this is where writes would go) and the rest of the
// path as written. Empty when no part of the path opens.
std::wstring ProspectiveName(HKEY root, const char* subkey) {
    const std::vector<std::string> parts = PathLevels(subkey);
    for (std::size_t existing = parts.size(); existing > 0; --existing) {
        std::string path;
        for (std::size_t i = 0; i < existing; ++i) path += (i ? "\\" : "") + parts[i];
        UniqueHKey key;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) continue;
        std::wstring name = KeyObjectName(key.get());
        if (name.empty()) return name;
        for (std::size_t i = existing; i < parts.size(); ++i) name += L"\\" + WidenedName(parts[i]);
        return name;
    }
    return std::wstring();
}

// Whether the destination lies strictly below the source: such a copy would
// copy what it has just written. Without a name on either side (a source
// that is a predefined key itself, a destination of which nothing exists yet)
// only a destination below the same root as the whole-root source is known to
// lie below it; any other overlap is cut short by the depth limit.
bool LiesBelowSource(HKEY source, HKEY sourceRoot, const char* sourceSubkey, HKEY destinationRoot,
                     const char* destinationSubkey) {
    const std::wstring sourceName = KeyObjectName(source);
    if (sourceName.empty())
        return sourceRoot == destinationRoot && PathLevels(sourceSubkey).empty() &&
               !PathLevels(destinationSubkey).empty();
    const std::wstring destinationName = ProspectiveName(destinationRoot, destinationSubkey);
    return destinationName.size() > sourceName.size() && destinationName[sourceName.size()] == L'\\' &&
           SameKeyName(destinationName.substr(0, sourceName.size()), sourceName);
}

// Walks the tree below the first of `keys`, depth first, each key's subkeys
// in index order: `open(parent, name)` opens the subkey `name` of
// keys[parent] and appends it to `keys`, or leaves it out by appending
// nothing. Nothing is changed on the way.
template <typename Key, typename HandleOf, typename Open>
LONG WalkTree(std::vector<Key>& keys, HandleOf handleOf, Open open) {
    // The walk's place: the keys from the top down to the one being read.
    struct Place {
        std::size_t key;
        DWORD nextSubkey;
    };
    std::vector<Place> places{{0, 0}};
    std::string name;
    while (!places.empty()) {
        const std::size_t parent = places.back().key;
        // Only the end of the list ends an enumeration: any other failure
        // would leave part of the tree behind a success.
        LONG rc = SubkeyName(handleOf(keys[parent]), places.back().nextSubkey, name);
        if (rc == ERROR_NO_MORE_ITEMS) {
            places.pop_back();
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        ++places.back().nextSubkey;
        if (places.size() > kMaxTreeDepth) return kTooDeep;
        const std::size_t before = keys.size();
        rc = open(parent, name);
        if (rc != ERROR_SUCCESS) return rc;
        if (keys.size() > before) places.push_back({keys.size() - 1, 0});
    }
    return ERROR_SUCCESS;
}

// One key of a tree being copied, in the order the walk met it (each after
// its parent). The values are named as the 8-bit calls spell them, checked
// to name exactly the value that the wide enumeration reported.
struct CopiedKey {
    UniqueHKey source;
    UniqueHKey destination;  // null while it does not exist
    std::size_t parent;
    std::string name;
    std::vector<std::string> values;
};

// The names of a source key's values and the size of its largest; `link`
// when the key holds "SymbolicLinkValue" as a link does.
LONG ReadValueNames(HKEY source, CopiedKey& key, DWORD& largestData, bool& link) {
    link = false;
    DWORD longestValueName = 0, largest = 0;
    LONG rc = RegQueryInfoKeyA(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &longestValueName, &largest, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (largest > largestData) largestData = largest;
    std::vector<wchar_t> wide(longestValueName + 1);
    std::string name;
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(wide.size());
        DWORD type = REG_NONE;
        rc = RegEnumValueW(source, index, wide.data(), &length, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        if (type == REG_LINK && SameKeyName(std::wstring(wide.data(), length), L"SymbolicLinkValue"))
            link = true;
        if (!SpellEightBit(wide.data(), length, false, name)) return kUnspellableName;
        key.values.push_back(name);
    }
}

// The source tree, every key opened as itself and its value names read;
// links below the top are left out: a link is no part of the tree that
// holds it, and its target is another tree (perhaps this one's own parent).
LONG ReadSourceTree(UniqueHKey top, std::vector<CopiedKey>& keys, DWORD& largestData) {
    keys.clear();
    keys.push_back({std::move(top), UniqueHKey(), 0, std::string(), {}});
    bool link = false;
    LONG rc = ReadValueNames(keys[0].source.get(), keys[0], largestData, link);
    if (rc != ERROR_SUCCESS) return rc;
    if (link) return kRefused;
    return WalkTree(
        keys, [](const CopiedKey& key) { return key.source.get(); },
        [&](std::size_t parent, const std::string& name) {
            CopiedKey child{UniqueHKey(), UniqueHKey(), parent, name, {}};
            LONG opened = RegOpenKeyExA(keys[parent].source.get(), name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ,
                                        child.source.put());
            if (opened == ERROR_SUCCESS) opened = ReadValueNames(child.source.get(), child, largestData, link);
            if (opened == ERROR_SUCCESS && !link) keys.push_back(std::move(child));
            return opened;
        });
}

// The destination's keys that exist already, each opened as itself below
// the one before; one that is a link refuses the copy, since writing
// through it would write elsewhere. Below a key that does not exist, none do.
LONG OpenExistingDestinations(HKEY destinationRoot, const char* destinationSubkey, std::vector<CopiedKey>& keys) {
    LONG rc = OpenNamedKey(destinationRoot, destinationSubkey, KEY_WRITE, keys[0].destination);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const HKEY parent = keys[keys[i].parent].destination.get();
        if (!parent) continue;
        UniqueHKey& destination = keys[i].destination;
        rc = RegOpenKeyExA(parent, keys[i].name.c_str(), REG_OPTION_OPEN_LINK, KEY_WRITE | KEY_QUERY_VALUE,
                           destination.put());
        if (rc == ERROR_FILE_NOT_FOUND) {
            destination.reset();
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        bool link = false;
        rc = IsLinkKey(destination.get(), link);
        if (rc != ERROR_SUCCESS) return rc;
        if (link) return kLinkOnPath;
    }
    return ERROR_SUCCESS;
}

// The destination key `name` below `parent`, made now. One that another
// process has made since, as a link, is refused all the same.
LONG CreateDestination(HKEY parent, const char* name, UniqueHKey& key) {
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_OPEN_LINK, KEY_WRITE | KEY_QUERY_VALUE, nullptr,
                              key.put(), &disposition);
    if (rc != ERROR_SUCCESS || disposition != REG_OPENED_EXISTING_KEY) return rc;
    bool link = false;
    rc = IsLinkKey(key.get(), link);
    if (rc != ERROR_SUCCESS) return rc;
    return link ? kLinkOnPath : ERROR_SUCCESS;
}

// One key's values, read again by name for their type and bytes.
LONG CopyValues(const CopiedKey& key, std::vector<BYTE>& data) {
    for (const std::string& name : key.values) {
        DWORD type = REG_NONE;
        DWORD size = static_cast<DWORD>(data.size());
        LONG rc = RegQueryValueExA(key.source.get(), name.c_str(), nullptr, &type, data.data(), &size);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegSetValueExA(key.destination.get(), name.c_str(), 0, type, data.data(), size);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG KeyTreeDeletion::Open(HKEY root, const char* subkey) {
    keys_.clear();
    if (!subkey || !*subkey) return ERROR_BADKEY;
    std::vector<UniqueHKey> keys(1);
    LONG rc = OpenNamedKey(root, subkey, KEY_ALL_ACCESS, keys.back(), LastLevel::kLinkItself);
    if (rc != ERROR_SUCCESS) return rc;
    rc = WalkTree(
        keys, [](const UniqueHKey& key) { return key.get(); },
        [&keys](std::size_t parent, const std::string& name) {
            UniqueHKey child;
            LONG opened = RegOpenKeyExA(keys[parent].get(), name.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS,
                                        child.put());
            if (opened == ERROR_SUCCESS) keys.push_back(std::move(child));
            return opened;
        });
    if (rc != ERROR_SUCCESS) return rc;
    keys_ = std::move(keys);
    return ERROR_SUCCESS;
}

LONG KeyTreeDeletion::Delete() {
    // The walk met each key before the keys below it: the other way round,
    // each key goes after everything below it.
    while (!keys_.empty()) {
        // Through its own handle: a link goes, not its target (deleting a
        // link by its name deletes the target instead).
        LONG rc = RegDeleteKeyA(keys_.back().get(), "");
        if (rc != ERROR_SUCCESS) return rc;
        keys_.pop_back();
    }
    return ERROR_SUCCESS;
}

LONG DeleteRegistryKeyTree(HKEY root, const char* subkey) {
    KeyTreeDeletion tree;
    LONG rc = tree.Open(root, subkey);
    return rc != ERROR_SUCCESS ? rc : tree.Delete();
}

LONG DeleteEmptyRegistryKey(HKEY root, const char* subkey) {
    UniqueHKey key;
    LONG rc = OpenNamedKey(root, subkey, KEY_READ | DELETE, key, LastLevel::kLinkItself);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD subkeys = 0, values = 0;
    rc = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                          nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    if (subkeys != 0 || values != 0) return ERROR_KEY_HAS_CHILDREN;
    return RegDeleteKeyA(key.get(), "");
}

LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                         const char* destinationSubkey) {
    UniqueHKey source;
    LONG rc = OpenNamedKey(sourceRoot, sourceSubkey, KEY_READ, source);
    if (rc == kLinkOnPath) return rc;
    if (rc != ERROR_SUCCESS) {
        // A source that does not open still leaves the destination made, as
        // the copy has always done.
        UniqueHKey destination;
        const LONG made = CreateNamedKey(destinationRoot, destinationSubkey, KEY_WRITE, destination);
        return made != ERROR_SUCCESS ? made : rc;
    }
    if (LiesBelowSource(source.get(), sourceRoot, sourceSubkey, destinationRoot, destinationSubkey)) return kRefused;

    // Everything that can refuse the copy comes before anything is written.
    std::vector<CopiedKey> keys;
    DWORD largestData = 0;
    rc = ReadSourceTree(std::move(source), keys, largestData);
    if (rc != ERROR_SUCCESS) return rc;
    rc = OpenExistingDestinations(destinationRoot, destinationSubkey, keys);
    if (rc != ERROR_SUCCESS) return rc;

    if (!keys[0].destination) {
        rc = CreateNamedKey(destinationRoot, destinationSubkey, KEY_WRITE, keys[0].destination);
        if (rc != ERROR_SUCCESS) return rc;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].destination) continue;
        rc = CreateDestination(keys[keys[i].parent].destination.get(), keys[i].name.c_str(), keys[i].destination);
        if (rc != ERROR_SUCCESS) return rc;
    }
    // Each key's subkeys before its values: the walk met the keys the other way round.
    std::vector<BYTE> data(largestData + 1);
    for (std::size_t i = keys.size(); i-- > 0;) {
        rc = CopyValues(keys[i], data);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace qx
