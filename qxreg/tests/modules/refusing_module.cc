// A module that loads but serves nothing: no DllGetClassObject, and
// registration entry points that refuse, one with a result code of the
// library (QXINTRFC_ACCESS_DENIED, 14) and one with an HRESULT, as a generic
// COM server would. Built with REFUSE_AS_HRESULT, both refuse with the
// library's code carried in a failure HRESULT (0x80040200 plus the code):
// QXINTRFC_REGISTRY_ERROR, and QXINTRFC_NOT_FOUND for the removal, as a
// module refuses to remove what is not registered.
#include <windows.h>

#ifdef REFUSE_AS_HRESULT
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return static_cast<HRESULT>(0x8004020D); }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return static_cast<HRESULT>(0x80040205); }
#else
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return 14; }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return E_ACCESSDENIED; }
#endif
