// Key paths of an object's settings and of a component's object map, composed
// from class identifier texts. A path that cannot be composed (a client name
// without its terminator inside the record) comes back not ok().
#pragma once

#include "QXServices.h"
#include "registry/bounded_text.h"
#include "registry/key_paths.h"

namespace qx {

constexpr const char kDefaultClient[] = "Default Client";

// The client name at the record's first byte, "Default Client" for an empty
// one; null when the name has no terminator within the record's array.
const char* ClientNameOf(const QXCLIENTID& client);

// Text of an object identifier (same form as a class identifier's);
// QXINTRFC_OBJID_TO_TEXT_FAILED when the platform cannot make it.
QXINTRFCRESULT MakeObjectIdText(REFGUID objectId, ClassIdText& out);

// ...\{component}\Object\{object}
KeyPath ObjectKeyPath(const ClassIdText& component, const ClassIdText& object);
// ...\{component}\Object\{object}\User Settings\<client name>
KeyPath ClientSettingsPath(const ClassIdText& component, const ClassIdText& object, const QXCLIENTID& client);
// ...\{component}\Object\{object}\Default Settings
KeyPath DefaultSettingsPath(const ClassIdText& component, const ClassIdText& object);
// ...\{component}\Object ID Map
KeyPath ObjectMapPath(const ClassIdText& component);

}  // namespace qx
