// The effect listing, kept per process between effect queries and never
// stale: before the listing is read, a change notification is set on the
// "Component Installed" key (its whole subtree, names and values) and one on
// the category's entries; a later query serves the kept listing only while
// neither has fired and HKEY_LOCAL_MACHINE still leads to the same key (an
// override of the predefined key, or the key deleted and made again, changes
// nothing the notification could see). After a change that left the entries
// alone, and the category still the same key, only the names are read again.
// A listing whose key or category is missing is never kept: an empty key can
// go without a notification.
//
// The listing lives while an effect manager does: the first one made starts
// it, the last one destroyed gives back its keys and events. The exported
// functions never use it.
#pragma once

#include "effects/effect_listing.h"

#include <memory>
#include <vector>

namespace qx {

namespace effect_listing_cache {

// An effect manager made / destroyed.
void AddUser();
void RemoveUser();

// The module is being unloaded (not the process ending): the kept listings'
// keys and events are closed, which waits for nothing, so it may run in
// DllMain. The record of the managers goes with them.
void Unloading();

// A listing, shared with the kept one instead of copied.
using Effects = std::shared_ptr<const std::vector<ListedEffect>>;

// ListEffects of the machine's component registry in `view`, from the
// listing kept for that view when nothing changed since it was read.
LONG List(REGSAM view, Effects& effects);

}  // namespace effect_listing_cache

}  // namespace qx
