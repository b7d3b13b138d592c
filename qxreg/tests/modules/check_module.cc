// An effect module that gets one thing wrong, chosen by CHECK_MODULE_FAULT,
// for qxreg check to find; "counted" gets nothing wrong but registers with a
// count, which the check must accept.
#include <EffectManager.h>
#include <EffectModule.h>

#include <winternl.h>

#include <cstring>
#include <stdexcept>
#include <string>

extern "C" NTSTATUS NTAPI NtCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG index,
                                      PUNICODE_STRING keyClass, ULONG options, PULONG disposition);
extern "C" NTSTATUS NTAPI NtOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
extern "C" NTSTATUS NTAPI NtDeleteValueKey(HANDLE key, PUNICODE_STRING name);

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

// Where the machine's HKEY_LOCAL_MACHINE is, named by the test as the tool
// sees it: its native name ("\REGISTRY\MACHINE") and the path reg.exe takes
// ("HKLM").
std::string Variable(const char* name) {
    char value[1024] = "";
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

UNICODE_STRING Counted(const std::wstring& text) {
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(text.c_str());
    counted.Length = counted.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return counted;
}

// The native key below the machine's HKEY_LOCAL_MACHINE, which no
// redirection of the predefined keys reaches.
HANDLE OpenNative(const std::string& below, bool create) {
    const std::string text = Variable("QXREG_TEST_MACHINE_NATIVE") + "\\" + below;
    const std::wstring wide(text.begin(), text.end());
    UNICODE_STRING name = Counted(wide);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    HANDLE key = nullptr;
    const NTSTATUS status = create ? NtCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr)
                                   : NtOpenKey(&key, KEY_ALL_ACCESS, &attributes);
    return NT_SUCCESS(status) ? key : nullptr;
}

// Changes the machine's registry past the check's redirection, the way
// the fault names; false when the change could not be made.
bool Escape() {
    if (Is("escapes-native-key")) {
        HANDLE key = OpenNative("SOFTWARE\\Lorvane\\Escaped", true);
        if (key) CloseHandle(key);
        return key != nullptr;
    }
    if (Is("escapes-native-delete")) {
        HANDLE key = OpenNative("SOFTWARE\\Lorvane\\Bystander", false);
        if (!key) return false;
        const std::wstring kept = L"Kept";
        UNICODE_STRING value = Counted(kept);
        const NTSTATUS status = NtDeleteValueKey(key, &value);
        CloseHandle(key);
        // Gone since the first registration.
        return NT_SUCCESS(status) || status == static_cast<NTSTATUS>(0xC0000034);
    }
    if (Is("escapes-users-key")) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_USERS, ".DEFAULT\\Software\\Lorvane Escaped", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    if (Is("escapes-child-process")) {
        std::string line = "reg.exe add \"" + Variable("QXREG_TEST_MACHINE_PATH") +
                           "\\SOFTWARE\\Lorvane\\Escaped\" /v Written /d yes /f";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                            &process))
            return false;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code == 0;
    }
    return true;
}

}  // namespace

STDAPI DllRegisterServer() {
    if (!Escape()) return QXINTRFC_REGISTRY_ERROR;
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
    // Its own file name alone, as no plain registration writes it, or
    // rooted in the current drive.
    if (Is("bare-file") || Is("rooted-file")) {
        QXINTRFCRESULT result = effectmanager::RegisterFrameworkEffect(kEffect, "Checked Effect", "CCheckedFilter");
        char path[MAX_PATH];
        char keyPath[1024];
        DWORD needed = 0;
        const DWORD length = GetModuleFileNameA(effectmanager::ThisModule(), path, MAX_PATH);
        const char* name = path + length;
        while (name > path && name[-1] != '\\') --name;
        if (result == QXINTRFC_OK)
            result = QXQueryRegistrySubKeyNameForComponent(kEffect, keyPath, sizeof keyPath, &needed);
        const std::string file = (Is("rooted-file") ? "\\" : "") + std::string(name);
        return result == QXINTRFC_OK ? QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, keyPath, "File", file.c_str())
                                     : result;
    }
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
