// Which components a category holds, and what a component is called.
#pragma once

#include "QXServices.h"

namespace qx {

// One category entry's name to a class identifier. Only the braced
// 38-character text is accepted: CLSIDFromString would also resolve a ProgID,
// which would turn an entry that names no class into some other class.
QXINTRFCRESULT ConvertStringToCLSID(const char* text, CLSID& classId);

}  // namespace qx
