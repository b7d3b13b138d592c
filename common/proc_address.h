// An export's address as the function type it has. GetProcAddress answers
// with FARPROC, a type no real export has: on x64 a cast from it to any other
// function type is a warning, so it goes through the generic function
// pointer, here and nowhere else.
#pragma once

#include <windows.h>

namespace qx {

// `address` (from GetProcAddress) as a `Function`; null stays null.
template <typename Function>
Function ExportAs(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// GetProcAddress(module, name) as a `Function`, null when it is not exported.
template <typename Function>
Function ProcAddress(HMODULE module, const char* name) {
    return ExportAs<Function>(GetProcAddress(module, name));
}

}  // namespace qx
