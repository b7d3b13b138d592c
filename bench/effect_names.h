// The effects a run registers: identifiers and names by index, alike for our
// component registry and for the device enumerator's category.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

// "Bench effect 00042"
std::string EffectName(int index);
// Fresh for the run, the same for an index on every call.
CLSID EffectClassId(int index);
// "{XXXXXXXX-XXXX-...}", as registry key names hold it.
std::string GuidText(const GUID& guid);

}  // namespace bench
