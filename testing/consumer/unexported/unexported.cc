// DllRegisterServer defined without <EffectModule.h> in a module that exports
// something else: the linker then exports only what is marked, so the entry
// points are missing.
#include <QXServices.h>

extern "C" __declspec(dllexport) int ModuleVersion() { return 1; }

STDAPI DllRegisterServer() { return QXINTRFC_OK; }
STDAPI DllUnregisterServer() { return QXINTRFC_OK; }
STDAPI DllCanUnloadNow() { return S_OK; }
