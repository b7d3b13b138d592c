// The effect category as the effect manager lists it: one enumeration of the
// category collects the class identifiers, then each friendly name is read.
// (The exported QXEnumComponents keeps its count-then-fill protocol; this
// lister is the effect manager's own and gathers the same entries in one
// pass, so the category cannot change between a count and a fill.)
#pragma once

#include "QXServices.h"
#include "registry/bounded_text.h"

#include <string>
#include <vector>

namespace qx {

// The registry view the effect manager reads effects in: the one the
// library reads everything in (no KEY_WOW64_* flag).
constexpr REGSAM kEffectRegistryView = 0;

struct ListedEffect {
    std::string name;  // empty when it cannot be read
    CLSID classId;
};

// Lists "CATEGORY_Effect" of the component registry at
// `root`\`componentRoot`: the path of the "Component Installed" key below
// root, or null when root is that key itself; keys are opened
// in `view` (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0). ERROR_SUCCESS, or the
// error that kept the category from being read (then nothing is listed).
LONG ListEffects(HKEY root, const char* componentRoot, REGSAM view, std::vector<ListedEffect>& effects);

// The two halves of ListEffects, for a listing kept between queries.
// The category's path below "Component Installed".
KeyPath EffectCategoryPath();
// The entries of the open category, each name holding its entry's text.
LONG ListEntries(HKEY category, std::vector<ListedEffect>& effects);
// Each effect's friendly name, read below `componentRoot` (the open
// "Component Installed" key) for the effect's class identifier, as
// ListEffects reads it. Each component key is opened as itself first, which
// costs no request more where it holds a name and tells a link apart: false
// when one was a link (its name was read through it, as ListEffects does)
// or would not open as itself, so that a change at the far end may go
// unsignalled.
bool ReadFriendlyNames(HKEY componentRoot, REGSAM view, std::vector<ListedEffect>& effects);
// What ReadFriendlyNames would read now, from names it read with no link
// among the keys, where every change but one of security is signalled: a
// key that no longer opens for reading gets the empty name a read gives it,
// and one with no name that opens is read again. An open and a close per
// effect where reading takes three requests.
void RecheckFriendlyNames(HKEY componentRoot, REGSAM view, std::vector<ListedEffect>& effects);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the name of a class's component key.
struct ClassIdKeyName {
    explicit ClassIdKeyName(const CLSID& classId);
    char text[39];
};

}  // namespace qx
