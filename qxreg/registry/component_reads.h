// What the tool reads of one component or category, through the library's
// own exported functions.
#pragma once

#include "QXServices.h"
#include "common/registry_layout.h"

#include <string>
#include <vector>

namespace qxreg {

struct TextRead {
    QXINTRFCRESULT result = QXINTRFC_NOT_FOUND;
    std::string text;
    bool ok() const { return result == QXINTRFC_OK; }
};

// QXQueryRegistrySubKeyNameForComponent.
std::string QueryComponentKeyPath(const CLSID& classId);

// A text value of the component key (QXGetRegistryStringValueData); a null
// name reads the default value.
TextRead ReadComponentText(const CLSID& classId, const char* valueName);

// QXGetComponentFriendlyName.
TextRead ReadFriendlyName(const CLSID& classId);

// The friendly name as QXGetComponentFriendlyName reads it (the REG_SZ
// default value of the component key up to its first terminator, with the
// same results), but read through the wide functions and given as UTF-8, so
// that a name outside the ANSI code page keeps its characters.
TextRead ReadFriendlyNameUtf8(const CLSID& classId);
// A named text value as ReadComponentText reads it, read and given the same
// way; `valueName` is ASCII.
TextRead ReadComponentTextUtf8(const CLSID& classId, const char* valueName);
// A REG_SZ value of an open key up to its first terminator, read through the
// wide functions into `utf8`; ERROR_BADDB for a value of another type.
LONG ReadKeyTextUtf8(HKEY key, const wchar_t* valueName, std::string& utf8);

struct PropertyRead {
    QXINTRFCRESULT result = QXINTRFC_REGISTRY_ERROR;
    QXVALUETYPE type = QXVALUETYPE_OTHER;
    std::vector<BYTE> data;
    bool ok() const { return result == QXINTRFC_OK; }
};

// A named value of the component key with its type
// (QXRetrieveComponentPropertyValue).
PropertyRead ReadComponentProperty(const CLSID& classId, const char* name);

struct CategoryMembers {
    QXINTRFCRESULT result = QXINTRFC_NOT_FOUND;
    std::vector<CLSID> members;
};

// QXEnumComponents, in one pass with room for the entries the category
// key holds.
CategoryMembers EnumCategory(const std::string& category);

}  // namespace qxreg
