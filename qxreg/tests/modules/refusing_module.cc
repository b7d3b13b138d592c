// A module that loads but serves nothing: no DllGetClassObject, and
// registration entry points that refuse, one with a result code of the
// library (QXINTRFC_ACCESS_DENIED, 14) and one with an HRESULT, as a generic
// COM server would.
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return 14; }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return E_ACCESSDENIED; }
