// The library's entry point and its self-registration. The library registers
// its component key but is no COM class server: it exports no
// DllGetClassObject and no DllCanUnloadNow.
#include "QXServices.h"
#include "common/registry_layout.h"
#include "effects/effect_listing_cache.h"
#include "effects/effect_manager_app.h"

namespace {

using qx::kModuleClassId;
const char kModuleFriendlyName[] = "Ambrel Effect Manager";

}  // namespace

// The static objects are already constructed when the loader calls this, and
// are destroyed only after the detach returns. Loading records the instance
// handle and does nothing else: no window, no thread. An unload gives back
// the kept effect listing's key and event; at process exit (`reserved` set)
// the system takes them.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) EffectManagerApp().m_hInstance = instance;
    if (reason == DLL_PROCESS_DETACH && !reserved) qx::effect_listing_cache::Unloading();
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
