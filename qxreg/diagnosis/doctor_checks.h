// What doctor checks, each over the whole component registry.
#pragma once

#include "qxreg/diagnosis/finding.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/registry/component_record.h"
#include "qxreg/registry/object_maps.h"
#include "qxreg/registry/registry_tree.h"

#include <windows.h>

#include <vector>

namespace qxreg {

// The keys doctor walks, each list enumerated once: the component keys of
// both hives and every category with its entries.
struct RegistryOutline {
    bool machineRoot = false;  // HKEY_LOCAL_MACHINE's component root exists
    // Component keys under HKEY_LOCAL_MACHINE in the registry's order, and
    // those only HKEY_CURRENT_USER has (for their per-user object maps).
    std::vector<CLSID> machine;
    std::vector<CLSID> userOnly;
    ClassIdSet inMachine;
    ClassIdSet inUser;  // every component key under HKEY_CURRENT_USER
    struct Category {
        Subkey key;
        std::vector<Subkey> entries;
    };
    std::vector<Category> categories;
};
RegistryOutline ReadRegistryOutline();

// The categories the 8-bit functions reach, as the summary counts them.
std::size_t CountCategories(const RegistryOutline& outline);

// The members of a category as the library's listings give them.
ClassIdSet CategoryMembers(const RegistryOutline& outline, const char* category);

// Category entries that are not class identifier texts or whose component
// has no component key among those listed.
std::vector<Finding> CheckCategoryEntries(const RegistryOutline& outline);

// Registration counts that are 0 or not a REG_DWORD, as stored. The
// findings of this and the next check leave the subject to the caller.
std::vector<Finding> CheckRegistrationCount(const CLSID& classId, const StoredValue& count);

// Object map entries that are not identifiers, and user maps whose
// identifiers the machine's map contradicts.
std::vector<Finding> CheckObjectMaps(const CLSID& classId, const ObjectMap& machine, const ObjectMap& user);

// "{...} \"Friendly name\"" in UTF-8, or the identifier alone when it has
// none.
std::string ComponentSubject(const CLSID& classId);

}  // namespace qxreg
