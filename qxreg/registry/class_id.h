// Class identifiers given on the command line and shown in output.
#pragma once

#include <windows.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace qxreg {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", braces optional, either letter
// case. Nothing else is accepted: no program identifiers, no registry lookup.
std::optional<CLSID> ParseClassId(const std::string& text);

// The braced upper-case text as the component registry names keys
// (QXConvertCLSIDToString); empty if the platform gives none.
std::string FormatClassId(const CLSID& classId);

// Whether a key name is a class identifier text as key names hold it.
bool IsClassIdKeyName(const std::string& name);

// Class identifiers in byte order, for sets and maps of them.
struct ClassIdLess {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};
using ClassIdSet = std::set<CLSID, ClassIdLess>;

// The one-line message for a text that ParseClassId refused.
std::string BadClassIdMessage(const std::string& text);

}  // namespace qxreg
