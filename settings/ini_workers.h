// INI-file access over the platform's private-profile functions. Each worker
// returns the platform's error number (0 for success); a null argument that
// the operation needs, or an empty file name, gives ERROR_INVALID_PARAMETER
// before any file is touched.
#pragma once

#include <windows.h>

namespace qx {

// WritePrivateProfileStringA of one value, of no value (deletes the key) and
// of no key (deletes the section). Each requires every argument it takes, so a
// null key or value never turns a write into a deletion. A text the platform
// would not give back as written gives ERROR_INVALID_PARAMETER and nothing is
// written: a line break (CR or LF) in any of them; a key that holds "=", is
// blank, or once trimmed of blanks begins with ";", or with "[" while the key
// or value holds "]". A deletion trims its names of blanks first, as the
// platform's writes and reads do.
[[nodiscard]] LONG WriteIniValue(const char* fileName, const char* section, const char* key, const char* value);
[[nodiscard]] LONG DeleteIniKey(const char* fileName, const char* section, const char* key);
[[nodiscard]] LONG DeleteIniSection(const char* fileName, const char* section);

// GetPrivateProfileStringA of one value. A null buffer stores the length plus
// one through `needed`; a smaller capacity stores it too and gives
// ERROR_MORE_DATA; a large enough buffer gets the text and its terminator.
// Nothing found (no file, section or key, an empty value) gives ERROR_BADDB.
[[nodiscard]] LONG ReadIniValue(const char* fileName, const char* section, const char* key, char* buffer,
                                DWORD capacity, DWORD* needed);

// The section's key names in the platform's list form (each name and its
// zero, one more zero at the end), with the size protocol of ReadIniValue.
[[nodiscard]] LONG ReadIniKeyNames(const char* fileName, const char* section, char* buffer, DWORD capacity,
                                   DWORD* needed);

}  // namespace qx
