// Enumerations the library has no function for (category names, a key's
// values, the object maps), read by the 8-bit functions as the library reads
// the registry; subkey names come from the wide enumeration, so that a name
// those functions cannot spell is told apart instead of reaching another key.
// Export and import copy the tree exactly with exact_tree.h; everything the
// library does offer is read through its QX functions.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

struct RegistryValue {
    std::string name;  // empty for the default value; "\0" (one NUL) is another name
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// One subkey as the wide enumeration reports it.
struct Subkey {
    std::wstring wide;      // the name exactly as stored
    std::string name;       // its 8-bit spelling; meaningful only when `spellable`
    // Whether the 8-bit functions reach this key by `name`: not for a name
    // holding a NUL (they would stop there), an empty one (the parent itself)
    // or one with a character of no 8-bit form (spelt "?" or as a look-alike,
    // a full-width backslash as a path separator).
    bool spellable = false;
};

// Every subkey of root\path; `error` receives the platform's error number of
// opening or enumerating (0 when all went well).
std::vector<Subkey> ListSubkeyEntries(HKEY root, const std::string& path, LONG* error = nullptr);

// The names of the subkeys of root\path that the 8-bit functions reach (the
// spellable ones of ListSubkeyEntries).
std::vector<std::string> ListSubkeys(HKEY root, const std::string& path, LONG* error = nullptr);

// A wide key name as 8-bit text for people, whatever it holds: controls (a
// NUL among them) as \xNN, characters beyond ASCII as \uXXXX.
std::string ReadableName(const std::wstring& wide);

// The values of root\path, each with its type and bytes, in index order.
std::vector<RegistryValue> ListValues(HKEY root, const std::string& path, LONG* error = nullptr);

bool KeyExists(HKEY root, const std::string& path);
// Whether root\path does not exist at all: a key that exists but cannot be
// opened (its access denies it) is not missing.
bool KeyIsMissing(HKEY root, const std::string& path);

}  // namespace qxreg
