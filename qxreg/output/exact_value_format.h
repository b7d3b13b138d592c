// Values of an exact registry copy shown as text and written as JSON, for
// export and import. All text UTF-8.
#pragma once

#include "qxreg/output/json_writer.h"
#include "qxreg/registry/exact_tree.h"

#include <string>

namespace qxreg {

// `@` for the default value, else the name in quotes, escaped.
std::string ExactValueName(const std::string& utf8Name);

// `REG_SZ "text"`, `REG_DWORD 42 (0x0000002A)`, `REG_MULTI_SZ ["a", "b"]`,
// `REG_BINARY 01 02`; text that would not give back the stored bytes is
// followed by them.
std::string ExactValueData(const ExactValue& value);

// {"name", "type", "data", "hex"}: "data" wherever the type has a readable
// form, "hex" (the stored bytes) wherever the data alone would not give them back.
void WriteExactValue(JsonWriter& json, const ExactValue& value);

// A key name for text output: control characters and NULs escaped.
std::string ExactKeyName(const std::string& utf8Name);

}  // namespace qxreg
