// Reverse lookup in one object map: the name of the value whose data is the
// given identifier.
#pragma once

#include "QXServices.h"

namespace qx {

// Searches the values of root\mapPath, all of them, for the first one whose
// bytes are exactly `data` (`dataSize` bytes), whatever its type (as the
// identifier read takes any 16 bytes for one), and hands its
// name to `buffer`: a null buffer stores the name length plus one through
// `needed`; a smaller capacity stores it too and gives ERROR_MORE_DATA; a large
// enough buffer gets the name and its terminator, `needed` untouched. No match
// gives ERROR_BADDB; a map that cannot be opened, the open's error.
LONG FindObjectName(HKEY root, const char* mapPath, char* buffer, DWORD capacity, DWORD* needed, const void* data,
                    DWORD dataSize);

}  // namespace qx
