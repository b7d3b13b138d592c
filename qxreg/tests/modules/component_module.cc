// A component module as instantiation expects one: DllGetClassObject (which
// serves no class) and self-registration through the library. Kept apart from
// QXServices.h, which declares the library's own DllRegisterServer for importing.
#include "qxreg/tests/modules/component_module.h"

namespace {
HMODULE gSelf = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gSelf = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** object) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() { return qxregtest::RegisterComponent(gSelf); }

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() { return qxregtest::UnregisterComponent(); }
