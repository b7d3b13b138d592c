// The platform's own words for its error numbers, HRESULTs and exception codes.
#pragma once

#include <windows.h>

#include <string>

namespace qxreg {

// "error 126 (The specified module could not be found.)" via FormatMessageA.
std::string Win32ErrorText(DWORD error);
// "0x80040154 (REGDB_E_CLASSNOTREG: class not registered)" from the table of
// HRESULT names; others by the platform's words, or by number alone.
std::string HresultText(HRESULT value);
// The name of a structured exception code ("access violation"), or null.
const char* ExceptionName(DWORD code);

}  // namespace qxreg
