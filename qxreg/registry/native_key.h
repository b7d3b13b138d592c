// Keys reached as the kernel names them, for walks over registry content
// that anyone with rights to a key may have written: a subkey is opened by
// its exact counted name (a NUL in it included) and as itself, never through
// a symbolic link (REG_OPTION_OPEN_LINK), and a key's full object name
// ("\REGISTRY\MACHINE\SOFTWARE\...") tells whether two handles reach one key.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <string>

namespace qxreg {

// The key's full name in the object namespace; empty for a predefined key's
// own handle (HKEY_LOCAL_MACHINE and the like), which has none.
std::wstring KernelKeyName(HKEY key);

// Opens parent\name as itself for reading and notification; `parent` may be
// a predefined key, below which a name holding a NUL cannot be opened.
LONG OpenSubkeyAsItself(HKEY parent, const std::wstring& name, qx::UniqueHKey& key);

// Opens parent\name as itself with `access`, by its exact counted name (a
// NUL inside is part of it); `parent` is an opened key, not a predefined one.
LONG OpenExactSubkey(HKEY parent, const std::wstring& name, ACCESS_MASK access, qx::UniqueHKey& key);

// One subkey of an opened key (not a predefined one), by index.
struct SubkeyInfo {
    std::wstring name;           // exactly as stored
    unsigned long long written;  // its last-write time (FILETIME ticks)
    unsigned long subkeys;       // how many subkeys it has itself
};
// ERROR_SUCCESS, ERROR_NO_MORE_ITEMS past the last one, or the error.
LONG ReadSubkey(HKEY key, unsigned long index, SubkeyInfo& info);

}  // namespace qxreg
