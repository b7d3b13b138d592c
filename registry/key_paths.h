// The class identifier text that names a component key, and that key's path.
#pragma once

#include "QXServices.h"
#include "common/registry_layout.h"
#include "registry/bounded_text.h"

namespace qx {

// The braced 38-character text and its terminator.
struct ClassIdText {
    char text[39];
};

// QXConvertCLSIDToString with capacity 39.
QXINTRFCRESULT MakeClassIdText(REFCLSID classId, ClassIdText& out);

// kComponentRoot\{...} for a class identifier text.
KeyPath ComponentKeyPath(const ClassIdText& classId);

}  // namespace qx
