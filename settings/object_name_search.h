// Reverse lookup in one object map: the name of the value whose data is the
// given identifier.
#pragma once

#include "QXServices.h"

#include <optional>
#include <string>

namespace qx {

// Searches the values of root\mapPath, all of them, for the first REG_BINARY
// one whose bytes are exactly `data` (`dataSize` bytes), and hands its name to
// `buffer`: a null buffer stores the name length plus one through `needed`; a
// smaller capacity stores it too and gives ERROR_MORE_DATA; a large enough
// buffer gets the name and its terminator, `needed` untouched. No such value
// gives ERROR_BADDB, and then `otherType` (when given) holds the name of the
// first value of another type with those bytes, if there is one: a peer may
// store an identifier so, and the identifier read takes it. A map that cannot
// be opened gives the open's error.
LONG FindObjectName(HKEY root, const char* mapPath, char* buffer, DWORD capacity, DWORD* needed, const void* data,
                    DWORD dataSize, std::optional<std::string>* otherType = nullptr);

}  // namespace qx
