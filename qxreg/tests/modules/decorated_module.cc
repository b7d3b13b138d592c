// A module built as many are by mistake: a plain dllexport of a stdcall
// DllRegisterServer, linked without --kill-at or a .def, so the only name it
// exports is the decorated DllRegisterServer@0.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() { return S_OK; }
