// Keys reached as their paths name them. A plain open resolves a symbolic
// link at any level of a path, so a link that anyone who can write a key
// plants (any user owns HKEY_CURRENT_USER) sends a write elsewhere, into
// HKEY_LOCAL_MACHINE even. The opens here take the path one level at a time,
// each level opened as itself (REG_OPTION_OPEN_LINK) below the handle of the
// level before, and refuse the path at the first level that is a link; a
// level once opened stays the key it was, whatever is renamed or replaced
// around it. The root is the caller's and is taken as it is (a predefined key
// overridden with RegOverridePredefKey included).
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
