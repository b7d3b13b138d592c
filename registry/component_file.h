// Where a registered component's module is: its "File" value, located by
// LocateModuleFile (a full path as it is, a relative one under the host
// executable's folder).
#pragma once

#include "QXServices.h"

namespace qx {

// QXINTRFC_OK with a zero-terminated path; QXINTRFC_CLSID_TO_TEXT_FAILED,
// QXINTRFC_ACCESS_DENIED, or QXINTRFC_NOT_FOUND for a missing, empty, mistyped
// or overlong "File", for one LocateModuleFile refuses, and for a full path
// that would not fit `capacity`.
QXINTRFCRESULT ResolveComponentFile(REFCLSID classId, char* path, DWORD capacity);

}  // namespace qx
