// The component registry's layout: fixed key texts and the class identifier
// text that names component keys.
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

// Hands a text (`sizeWithTerminator` bytes) to a caller's buffer: a null
// buffer asks for the size, a small one gets the size and ERROR_MORE_DATA, a
// large enough one the text (the size variable untouched).
LONG DeliverTextBytes(const char* text, DWORD sizeWithTerminator, char* buffer, DWORD capacity, DWORD* needed);

// DeliverTextBytes for the path functions: QXINTRFC_BUFFER_TOO_SMALL when small.
QXINTRFCRESULT DeliverText(const char* text, DWORD sizeWithTerminator, char* buffer, DWORD capacity, DWORD* needed);

}  // namespace qx
