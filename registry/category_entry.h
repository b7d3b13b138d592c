// Which category entries name a class. Every walk of a category's entries
// asks this one rule, so they all list the same members.
#pragma once

#include <windows.h>

namespace qx {

// Whether an entry's name, as the wide enumeration reports it (RegEnumKeyExW:
// the name and its length in characters), is a class identifier, and which.
// Only the braced 38-character text of plain ASCII counts. The reported length
// decides, not the text up to a NUL: "{...}\0junk" is another key than
// "{...}", and the 8-bit enumeration would spell both alike (as it spells
// full-width letters as ASCII ones). Only the text of a GUID converts, never
// a ProgID that would resolve to some unrelated class.
bool ClassIdOfCategoryEntry(const wchar_t* name, DWORD length, CLSID& classId);

// The 38 characters of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
constexpr DWORD kClassIdTextLength = 38;

}  // namespace qx
