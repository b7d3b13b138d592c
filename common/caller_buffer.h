// The caller-buffer protocol of the exported text functions: a null buffer
// asks for the size, a buffer too small gets the size it needs, a large
// enough one the text.
#pragma once

#include <windows.h>

#include <cstring>

#include "QXServices.h"

namespace qx {

// Hands a text (`sizeWithTerminator` bytes) to a caller's buffer: a null
// buffer asks for the size, a small one gets the size and ERROR_MORE_DATA, a
// large enough one the text (the size variable untouched).
[[nodiscard]] inline LONG DeliverTextBytes(const char* text, DWORD sizeWithTerminator, char* buffer, DWORD capacity,
                                           DWORD* needed) {
    if (!buffer || capacity < sizeWithTerminator) {
        if (needed) *needed = sizeWithTerminator;
        return buffer ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    std::memcpy(buffer, text, sizeWithTerminator);
    return ERROR_SUCCESS;
}

// DeliverTextBytes for the path functions: QXINTRFC_BUFFER_TOO_SMALL when small.
[[nodiscard]] inline QXINTRFCRESULT DeliverText(const char* text, DWORD sizeWithTerminator, char* buffer,
                                                DWORD capacity, DWORD* needed) {
    return DeliverTextBytes(text, sizeWithTerminator, buffer, capacity, needed) == ERROR_SUCCESS
               ? QXINTRFC_OK
               : QXINTRFC_BUFFER_TOO_SMALL;
}

}  // namespace qx
