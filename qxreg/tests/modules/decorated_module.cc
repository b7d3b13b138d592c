// A module built as many are by mistake: a plain dllexport of stdcall
// DllRegisterServer and DllUnregisterServer, linked without --kill-at or a
// .def, so on 32-bit Windows the only names it exports are the decorated
// DllRegisterServer@0 and DllUnregisterServer@0. x64 has no decoration: there
// the same source exports the plain names.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() { return S_OK; }
extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() { return S_OK; }
