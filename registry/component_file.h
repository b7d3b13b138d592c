// Where a registered component's module is: its "File" value, with the host
// executable's folder put in front of a bare file name.
#pragma once

#include "QXServices.h"

namespace qx {

// QXINTRFC_OK with a zero-terminated path; QXINTRFC_CLSID_TO_TEXT_FAILED,
// QXINTRFC_ACCESS_DENIED, or QXINTRFC_NOT_FOUND for a missing, empty, mistyped
// or overlong "File" and for a joined path that would not fit `capacity`.
QXINTRFCRESULT ResolveComponentFile(REFCLSID classId, char* path, DWORD capacity);

}  // namespace qx
