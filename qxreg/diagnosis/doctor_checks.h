// What doctor checks, each over the whole component registry.
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/registry/component_record.h"

#include <windows.h>

#include <vector>

namespace qxreg {

// Category entries that are not class identifier texts or whose component
// has no component key.
std::vector<Finding> CheckCategoryEntries();

// Registration counts that are 0 or not a REG_DWORD, as stored.
std::vector<Finding> CheckRegistrationCount(const CLSID& classId, const std::string& subject, const StoredValue& count);

// Object map entries that are not identifiers, and user maps whose
// identifiers the machine's map contradicts.
std::vector<Finding> CheckObjectMaps(const CLSID& classId, const std::string& subject);

// Class identifiers of the component keys under HKEY_LOCAL_MACHINE and, for
// the per-user object maps, HKEY_CURRENT_USER, each once, machine's first.
struct ComponentKeys {
    std::vector<CLSID> machine;
    std::vector<CLSID> userOnly;
};
ComponentKeys ListComponentKeys();

// "{...} \"Friendly name\"" in UTF-8, or the identifier alone when it has
// none.
std::string ComponentSubject(const CLSID& classId);
// The same from a friendly name already read in UTF-8.
std::string ComponentSubject(const CLSID& classId, const TextRead& name);

}  // namespace qxreg
