// The tree workers: deletion and copy of a key with everything below it.
// Registry content is input here. The walks keep their place on a stack of
// their own, bounded by the platform's nesting limit; they open every key as
// itself (REG_OPTION_OPEN_LINK), so a symbolic link is never entered; and a
// name that the 8-bit calls cannot spell ends the walk with an error, since
// its 8-bit spelling reaches another key (the empty name, the parent itself).
#include "registry/registry_workers.h"

#include "common/unique_handle.h"

#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

// ZwQueryKey of the driver kit; ntdll exports it to user mode as well.
extern "C" NTSTATUS NTAPI NtQueryKey(HANDLE key, int informationClass, PVOID information, ULONG length,
                                     PULONG resultLength);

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

// Whether a key opened as itself is a symbolic link: a link holds its target
// as the REG_LINK value "SymbolicLinkValue" (a key that merely holds such a
// value is taken for one too).
LONG IsLink(HKEY key, bool& link) {
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
    link = rc == ERROR_SUCCESS && type == REG_LINK;
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The key's full name in the object namespace; empty when the handle is a
// predefined key's own, which has no name of its own.
std::wstring KeyName(HKEY key) {
    const int kKeyNameInformation = 3;
    std::vector<BYTE> information(512);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG length = 0;
        NTSTATUS status = NtQueryKey(key, kKeyNameInformation, information.data(),
                                     static_cast<ULONG>(information.size()), &length);
        if (NT_SUCCESS(status)) {
            ULONG bytes = 0;
            std::memcpy(&bytes, information.data(), sizeof bytes);
            return std::wstring(reinterpret_cast<const wchar_t*>(information.data() + sizeof bytes),
                                bytes / sizeof(wchar_t));
        }
        if (length <= information.size()) break;
        information.resize(length);
    }
    return std::wstring();
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return true;
}

std::vector<std::string> PathParts(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path ? path : ""; ; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return parts;
}

std::wstring Widened(const std::string& text) {
    const int chars = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(chars > 0 ? chars : 0, L'\0');
    if (chars > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], chars);
    return wide;
}

// The full name that root\subkey has, or would have once created, without
// creating anything: the name of its deepest key that opens (opening resolves
// links on the way, so this is where writes would go) and the rest of the
// path as written. Empty when no part of the path opens.
std::wstring ProspectiveName(HKEY root, const char* subkey) {
    const std::vector<std::string> parts = PathParts(subkey);
    for (std::size_t existing = parts.size(); existing > 0; --existing) {
        std::string path;
        for (std::size_t i = 0; i < existing; ++i) path += (i ? "\\" : "") + parts[i];
        UniqueHKey key;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) continue;
        std::wstring name = KeyName(key.get());
        if (name.empty()) return name;
        for (std::size_t i = existing; i < parts.size(); ++i) name += L"\\" + Widened(parts[i]);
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
    const std::wstring sourceName = KeyName(source);
    if (sourceName.empty())
        return sourceRoot == destinationRoot && PathParts(sourceSubkey).empty() &&
               !PathParts(destinationSubkey).empty();
    const std::wstring destinationName = ProspectiveName(destinationRoot, destinationSubkey);
    return destinationName.size() > sourceName.size() && destinationName[sourceName.size()] == L'\\' &&
           EqualIgnoringCase(destinationName.substr(0, sourceName.size()), sourceName);
}

// One key's values; the names come from the wide enumeration, so that a name
// the 8-bit calls would misread stops the copy instead of copying another.
LONG CopyValues(HKEY source, HKEY destination) {
    DWORD longestValueName = 0, largestData = 0;
    LONG rc = RegQueryInfoKeyA(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &longestValueName, &largestData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<wchar_t> wide(longestValueName + 1);
    std::vector<BYTE> data(largestData + 1);
    std::string name;
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(wide.size());
        rc = RegEnumValueW(source, index, wide.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        if (!SpellEightBit(wide.data(), length, false, name)) return kUnspellableName;
        DWORD type = REG_NONE;
        DWORD size = largestData;
        rc = RegQueryValueExA(source, name.c_str(), nullptr, &type, data.data(), &size);
        if (rc != ERROR_SUCCESS) return rc;
        rc = RegSetValueExA(destination, name.c_str(), 0, type, data.data(), size);
        if (rc != ERROR_SUCCESS) return rc;
    }
}

// The destination key `name` below `parent`, created if needed. An existing
// one that is a link is refused: writing through it would write elsewhere.
LONG CreateDestination(HKEY parent, const char* name, UniqueHKey& key) {
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_OPEN_LINK, KEY_WRITE | KEY_QUERY_VALUE, nullptr,
                              key.put(), &disposition);
    if (rc != ERROR_SUCCESS || disposition != REG_OPENED_EXISTING_KEY) return rc;
    bool link = false;
    rc = IsLink(key.get(), link);
    if (rc != ERROR_SUCCESS) return rc;
    return link ? kRefused : ERROR_SUCCESS;
}

}  // namespace

LONG DeleteRegistryKeyTree(HKEY root, const char* subkey) {
    if (!subkey || !*subkey) return ERROR_BADKEY;
    // The keys from the given one down to the one being emptied.
    std::vector<UniqueHKey> path(1);
    LONG rc = RegOpenKeyExA(root, subkey, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, path.back().put());
    if (rc != ERROR_SUCCESS) return rc;
    std::string name;
    while (!path.empty()) {
        const HKEY key = path.back().get();
        // Always the first subkey: the one before has gone.
        rc = SubkeyName(key, 0, name);
        if (rc == ERROR_NO_MORE_ITEMS) {
            // Deleted through its own handle: a link goes, not its target
            // (deleting a link by its name deletes the target instead).
            rc = RegDeleteKeyA(key, "");
            if (rc != ERROR_SUCCESS) return rc;
            path.pop_back();
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        if (path.size() > kMaxTreeDepth) return kTooDeep;
        UniqueHKey child;
        rc = RegOpenKeyExA(key, name.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, child.put());
        if (rc != ERROR_SUCCESS) return rc;
        path.push_back(std::move(child));
    }
    return ERROR_SUCCESS;
}

LONG CopyRegistryKeyTree(HKEY sourceRoot, HKEY destinationRoot, const char* sourceSubkey,
                         const char* destinationSubkey) {
    UniqueHKey source;
    UniqueHKey destination;
    LONG rc = RegOpenKeyExA(sourceRoot, sourceSubkey, REG_OPTION_OPEN_LINK, KEY_READ, source.put());
    if (rc != ERROR_SUCCESS) {
        // A source that does not open still leaves the destination made, as
        // the copy has always done.
        const LONG made = CreateDestination(destinationRoot, destinationSubkey, destination);
        return made != ERROR_SUCCESS ? made : rc;
    }
    bool link = false;
    rc = IsLink(source.get(), link);
    if (rc != ERROR_SUCCESS) return rc;
    // Both refusals come before anything is written.
    if (link || LiesBelowSource(source.get(), sourceRoot, sourceSubkey, destinationRoot, destinationSubkey))
        return kRefused;
    rc = CreateDestination(destinationRoot, destinationSubkey, destination);
    if (rc != ERROR_SUCCESS) return rc;

    // Depth first, each key's subkeys before its values.
    struct Level {
        UniqueHKey source;
        UniqueHKey destination;
        DWORD nextSubkey = 0;
    };
    std::vector<Level> levels;
    levels.push_back({std::move(source), std::move(destination)});
    std::string name;
    while (!levels.empty()) {
        // Only the end of the list ends an enumeration: any other failure
        // would leave part of the tree uncopied behind a success.
        rc = SubkeyName(levels.back().source.get(), levels.back().nextSubkey, name);
        if (rc == ERROR_NO_MORE_ITEMS) {
            rc = CopyValues(levels.back().source.get(), levels.back().destination.get());
            if (rc != ERROR_SUCCESS) return rc;
            levels.pop_back();
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        ++levels.back().nextSubkey;
        UniqueHKey child;
        rc = RegOpenKeyExA(levels.back().source.get(), name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, child.put());
        if (rc != ERROR_SUCCESS) return rc;
        rc = IsLink(child.get(), link);
        if (rc != ERROR_SUCCESS) return rc;
        // A link below the source is left out: it is no part of this tree,
        // and its target is another tree (perhaps this one's own parent).
        if (link) continue;
        if (levels.size() > kMaxTreeDepth) return kTooDeep;
        UniqueHKey copy;
        rc = CreateDestination(levels.back().destination.get(), name.c_str(), copy);
        if (rc != ERROR_SUCCESS) return rc;
        levels.push_back({std::move(child), std::move(copy)});
    }
    return ERROR_SUCCESS;
}

}  // namespace qx
