// A module that loads but serves nothing: no DllGetClassObject, and
// registration entry points that refuse, one with a result code of the
// library and one with an HRESULT, as a generic COM server would.
#include "QXServices.h"

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return QXINTRFC_ACCESS_DENIED; }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return E_ACCESSDENIED; }
