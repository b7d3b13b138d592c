// A component module as instantiation expects one: DllGetClassObject (which
// serves no class) and self-registration through the library.
#include "QXServices.h"

#include "qxreg/tests/modules/test_class_ids.h"

namespace {
HMODULE g_self = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_self = instance;
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** object) {
    if (object) *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    return QXRegisterServer(g_self, qxregtest::kComponentModuleClassId, "Tool Test Component", "CATEGORY_ToolTest",
                            nullptr, nullptr);
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    return QXUnregisterServer(qxregtest::kComponentModuleClassId, "CATEGORY_ToolTest", nullptr, nullptr);
}
