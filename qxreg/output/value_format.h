// Registry values as text for people and as JSON for scripts.
#pragma once

#include "qxreg/registry/registry_tree.h"

#include <string>

namespace qxreg {

// "REG_SZ", "REG_DWORD", ...; unknown types as "type 4711".
std::string RegistryTypeName(DWORD type);

// `"text"`, `42 (0x0000002A)`, `01 02 0A`, `["a", "b"]`: the value's bytes
// shown for its type, with a note where they do not fit the type.
std::string FormatValueData(const RegistryValue& value);

// `@` for the default value, else the name in quotes.
std::string FormatValueName(const std::string& name);

// A JSON string literal of an ANSI text (converted to UTF-8).
std::string JsonString(const std::string& ansi);

// {"name": ..., "type": ..., "data": ...}; text types keep their exact bytes
// in "hex" too when those are not simply the text and its terminator.
std::string JsonValue(const RegistryValue& value);

// Bytes as lower-case hexadecimal pairs, separated by `separator`.
std::string HexBytes(const std::vector<BYTE>& bytes, const char* separator);

}  // namespace qxreg
