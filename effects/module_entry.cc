// The library's entry point and its self-registration. The library registers
// its component key but is no COM class server: it exports no
// DllGetClassObject and no DllCanUnloadNow.
#include "QXServices.h"
#include "effects/effect_manager_app.h"

namespace {

// {C4BE065D-CD80-4D8B-82D9-913EA8544B54}
const CLSID kModuleClassId = {0xC4BE065D, 0xCD80, 0x4D8B, {0x82, 0xD9, 0x91, 0x3E, 0xA8, 0x54, 0x4B, 0x54}};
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
