// Registry values as the 8-bit functions read them, shown as text.
#pragma once

#include "qxreg/registry/registry_tree.h"

#include <string>

namespace qxreg {

// "REG_SZ", "REG_DWORD", ...; unknown types as "type 4711".
std::string RegistryTypeName(DWORD type);
// The type of a name RegistryTypeName gives; false for any other text.
bool RegistryTypeFromName(const std::string& name, DWORD& type);

// `"text"`, `42 (0x0000002A)`, `01 02 0A`, `["a", "b"]`: the value's bytes
// shown for its type, with a note where they do not fit the type.
std::string FormatValueData(const RegistryValue& value);

// `@` for the default value, else the name in quotes.
std::string FormatValueName(const std::string& name);

// Bytes as lower-case hexadecimal pairs, separated by `separator`.
std::string HexBytes(const std::vector<BYTE>& bytes, const char* separator);

}  // namespace qxreg
