// The library's entry point and its self-registration. The library registers
// its component key but is no COM class server: it exports no
// DllGetClassObject and no DllCanUnloadNow.
#include "QXServices.h"
#include "common/registry_layout.h"
#include "effects/effect_manager_app.h"

namespace {

using qx::kModuleClassId;
const char kModuleFriendlyName[] = "Ambrel Effect Manager";

}  // namespace

// The static objects are already constructed when the loader calls this, and
// are destroyed only after the detach returns. Loading records the instance
// handle and does nothing else: no window, no thread.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) EffectManagerApp().m_hInstance = instance;
    return TRUE;
}

// The registration's result code, unchanged (0 success, 12, 13, 14 ... failure),
// not an HRESULT.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    return QXRegisterServer(EffectManagerApp().m_hInstance, kModuleClassId, kModuleFriendlyName, nullptr, nullptr,
                            nullptr);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return QXUnregisterServer(kModuleClassId, nullptr, nullptr, nullptr);
}
