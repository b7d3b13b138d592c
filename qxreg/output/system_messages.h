// The platform's own words for its error numbers, HRESULTs and exception codes.
#pragma once

#include <windows.h>

#include <string>

namespace qxreg {

// "error 126 (The specified module could not be found.)" via FormatMessageA.
std::string Win32ErrorText(DWORD error);
// "0x80040154 (Class not registered)".
std::string HresultText(HRESULT value);
// The name of a structured exception code ("access violation"), or null.
const char* ExceptionName(DWORD code);

}  // namespace qxreg
