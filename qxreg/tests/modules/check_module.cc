// An effect module that gets one thing wrong, chosen by CHECK_MODULE_FAULT,
// for qxreg check to find; "counted" gets nothing wrong but registers with a
// count, which the check must accept.
#include <EffectManager.h>
#include <EffectModule.h>

#include <cstring>
#include <stdexcept>

#ifndef CHECK_MODULE_FAULT
#error "CHECK_MODULE_FAULT names what the module gets wrong"
#endif

namespace {

// {3C5E8A10-7B2D-4E6F-9A41-D2C3B4A59687}
const CLSID kEffect = {0x3C5E8A10, 0x7B2D, 0x4E6F, {0x9A, 0x41, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87}};

bool Is(const char* fault) { return std::strcmp(CHECK_MODULE_FAULT, fault) == 0; }

class CCheckedFilter : public ambrel::CFilter {
public:
    CCheckedFilter() : ambrel::CComponent("CCheckedFilter") {
        if (Is("throwing")) throw std::runtime_error("the filter's device is missing");
        if (Is("crashing")) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
    }
};

ambrel::ObjectFactoryClass<CCheckedFilter> gFactory("CCheckedFilter", "Component", false, 0, 0, "A filter for qxreg check", "");

QXINTRFCRESULT WriteClassName() {
    char keyPath[1024];
    DWORD needed = 0;
    QXINTRFCRESULT result = QXQueryRegistrySubKeyNameForComponent(kEffect, keyPath, sizeof keyPath, &needed);
    return result == QXINTRFC_OK ? QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, keyPath, "Class Name", "CCheckedFilter")
                                 : result;
}

}  // namespace

STDAPI DllRegisterServer() {
    // A DLL of its own loaded by name at run time, found wherever the
    // default search looks (the test names it in QXREG_TEST_RUNTIME_DLL).
    if (Is("loads-at-run-time")) {
        char name[MAX_PATH] = "";
        GetEnvironmentVariableA("QXREG_TEST_RUNTIME_DLL", name, sizeof name);
        HMODULE helper = LoadLibraryA(name);
        if (!helper) return QXINTRFC_LOAD_LIBRARY_FAILED;
        FreeLibrary(helper);
    }
    // Loaded for good from its first registration on.
    if (Is("pinning")) {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<const char*>(&DllRegisterServer), &self);
    }
    // A "Class Name" no factory of the module has.
    if (Is("unknown-class")) return effectmanager::RegisterFrameworkEffect(kEffect, "Checked Effect", "CNoSuchFilter");
    // The host's handle instead of the module's own: "File" names the host.
    if (Is("wrong-file"))
        return effectmanager::RegisterFrameworkEffect(kEffect, "Checked Effect", "CCheckedFilter", GetModuleHandleA(nullptr));
    if (Is("counted") || Is("counted-twice")) {
        QXINTRFCRESULT result = QXRegisterServerEx(effectmanager::ThisModule(), kEffect, "Checked Effect",
                                                   effectmanager::kEffectCategory, nullptr, nullptr, 1);
        if (result == QXINTRFC_OK && Is("counted-twice"))
            result = QXRegisterServerEx(effectmanager::ThisModule(), kEffect, "Checked Effect",
                                        effectmanager::kEffectCategory, nullptr, nullptr, 1);
        return result == QXINTRFC_OK ? WriteClassName() : result;
    }
    return effectmanager::RegisterFrameworkEffect(kEffect, "Checked Effect", "CCheckedFilter");
}

STDAPI DllUnregisterServer() {
    // Without the category: its entry stays behind.
    if (Is("leaves-keys")) return QXUnregisterServer(kEffect, nullptr, nullptr, nullptr);
    // A key of its own, whose name is not ASCII, stays.
    if (Is("leaves-named-key")) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lorvane\\Gr\u00f6\u00dfe", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS)
            RegCloseKey(key);
        return effectmanager::UnregisterEffect(kEffect);
    }
    // The vendor's whole key, other products' records with it.
    if (Is("takes-too-much")) return RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lorvane") == ERROR_SUCCESS ? 0 : 1;
    return effectmanager::UnregisterEffect(kEffect);
}
