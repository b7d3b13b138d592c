// Keys reached as their paths name them. A plain open resolves a symbolic
// link at any level of a path, so a link that anyone who can write a key
// plants (any user owns HKEY_CURRENT_USER) sends a write elsewhere, into
// HKEY_LOCAL_MACHINE even. The opens here prove the key they give. A key
// that exists is found in a few requests: the path's first level opened as
// itself below the root, the rest below that, and the key kept when its full
// name in the object namespace is the first level's name and the rest of the
// path. Any other key, one that is missing or whose name differs (a link on
// the way, or a view the platform redirects), is reached one level at a
// time, each level opened as itself (REG_OPTION_OPEN_LINK) below the handle
// of the one before, and the path is refused at the first level that is a
// link. A key once opened stays the key it was, whatever is renamed or
// replaced around it. The root is the caller's and is taken as it is (a
// predefined key overridden with RegOverridePredefKey is its override); its
// own name is never asked.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qx {

// ERROR_STOPPED_ON_SYMLINK, which MinGW's headers lack: a level of the path
// is a symbolic link.
constexpr LONG kLinkOnPath = 681;

// Whether a key opened as itself is a symbolic link: a link holds its target
// as the REG_LINK value "SymbolicLinkValue" (a key that merely holds such a
// value is taken for one too). The handle needs KEY_QUERY_VALUE.
[[nodiscard]] LONG IsLinkKey(HKEY key, bool& link);

// The levels of a path, as the opens below take them; empty ones (a doubled
// or final backslash) name no key.
std::vector<std::string> PathLevels(const char* path);

// The 8-bit text widened as the 8-bit registry functions widen it (CP_ACP).
std::wstring WidenedName(const std::string& text);

// The key's full name in the object namespace ("\REGISTRY\..."); empty when
// it cannot be had (a predefined key's own handle has none).
std::wstring KeyObjectName(HKEY key);

// Key names compared as the registry compares them: letter case ignored.
bool SameKeyName(const std::wstring& a, const std::wstring& b);

// What the last level of a path may be.
enum class LastLevel {
    kKey,          // a key; a link there refuses the path too
    kLinkItself,   // a key, or a link opened as itself (to delete the link)
};

// root\path, every level of it a key (the last as `last` allows). `access` is
// the last level's; KEY_QUERY_VALUE is added to it to tell a link. An empty
// or null path opens the root itself. kLinkOnPath for a link on the way;
// otherwise the platform's error (ERROR_FILE_NOT_FOUND for a level missing).
[[nodiscard]] LONG OpenNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key,
                                LastLevel last = LastLevel::kKey);

// The same, creating the levels that are missing (non-volatile, default
// security); a level that exists is refused when it is a link, before
// anything below it is made.
[[nodiscard]] LONG CreateNamedKey(HKEY root, const char* path, REGSAM access, UniqueHKey& key);

}  // namespace qx
