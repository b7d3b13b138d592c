// A registry tree copied exactly, through the wide-character functions, for
// export and import: names as UTF-8 whatever they hold (characters the 8-bit
// functions cannot represent, a NUL inside), values with the very bytes the
// registry stores (text in UTF-16). Each key is opened once; links are not
// followed.
#pragma once

#include <windows.h>

#include "common/unique_handle.h"

#include <string>
#include <vector>

namespace qxreg {

struct ExactValue {
    std::string name;  // UTF-8; empty for the default value, "\0" is another name
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct ExactKey {
    std::string name;  // UTF-8
    std::vector<ExactValue> values;
    std::vector<ExactKey> subkeys;
    // What of this key could not be read, in words ("values: error 5 (...)").
    std::vector<std::string> errors;
};

// root\path (UTF-8) and everything below it, to 512 levels (deeper subkeys
// are left out with an error on the deepest key read). A subkey that is a link shows
// as a key holding its REG_LINK "SymbolicLinkValue"; one whose name holds a
// NUL cannot be opened by name and carries an error. False, with the
// platform's error number, when root\path itself cannot be opened.
bool ReadExactTree(HKEY root, const std::string& path, ExactKey& tree, LONG& error);

// Opens root\path one level at a time without following links; `isLink`
// tells whether any key on the way was one. ERROR_FILE_NOT_FOUND when a
// level is missing.
LONG OpenWithoutLinks(HKEY root, const std::string& path, REGSAM access, qx::UniqueHKey& key, bool& isLink);

// Deletes parent\name (UTF-8, one key's name; `parent` an opened key, not a
// predefined one) with everything below it, for
// trees whose content anyone may have written (a checked module's scratch
// registry): every key is opened as itself by its exact name, so a link goes
// and its target stays, and names that the 8-bit functions cannot spell (a
// NUL inside) go too. A key that cannot be opened or deleted is passed over
// and the rest still goes; the first such error is returned.
LONG DeleteExactTree(HKEY parent, const std::string& name);

// Whether the open key is a symbolic link (has a REG_LINK "SymbolicLinkValue").
bool IsLinkKey(HKEY key);

// Key and value names compare as the registry compares them: case ignored.
bool SameRegistryName(const std::string& a, const std::string& b);

}  // namespace qxreg
