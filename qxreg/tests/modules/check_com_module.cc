// An effect made through COM (no "Class Name"): a DirectShow filter served
// by DllGetClassObject, registered in CATEGORY_Effect and as its class's
// InprocServer32. With CHECK_COM_FAULT "leaking" every filter it makes keeps
// a reference too many, so DllCanUnloadNow never says S_OK.
#include <EffectModule.h>

#include "testing/modules/com_object.h"
#include "testing/modules/counting_com_filter/counting_base_filter.h"

#include <cstring>
#include <string>

#ifndef CHECK_COM_FAULT
#define CHECK_COM_FAULT ""
#endif

namespace {

// {8D2A4F61-0C3B-4E7A-B5D9-6E1F2A3B4C5D}
const CLSID kEffect = {0x8D2A4F61, 0x0C3B, 0x4E7A, {0xB5, 0xD9, 0x6E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};
// Spells the same identifier as kEffect. COM finds the module through this key, while
// DllGetClassObject compares with kEffect, so change both together.
const char kClassKey[] = "CLSID\\{8D2A4F61-0C3B-4E7A-B5D9-6E1F2A3B4C5D}";

// Handed to every filter the factory makes.
volatile LONG references = 0;
// With locks, decides the answer of DllCanUnloadNow: one filter still counted here is enough for
// S_FALSE.
volatile LONG alive = 0;
volatile LONG locks = 0;

class Factory : public qxtest::ClassFactory {
public:
    Factory() : ClassFactory(&locks) {}

private:
    HRESULT Make(IUnknown*& object) override {
        object = new qxtest::CountingBaseFilter(&references, &alive, kEffect);
        // The caller knows nothing of this second reference, so releasing its own leaves the
        // filter in existence.
        if (std::strcmp(CHECK_COM_FAULT, "leaking") == 0) object->AddRef();
        return S_OK;
    }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    // Checked first because the next line writes through out; from there on a refused class leaves
    // the caller a null pointer.
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(classId, kEffect)) return CLASS_E_CLASSNOTAVAILABLE;
    return qxtest::QueryNew<Factory>(iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return alive == 0 && locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    // The library's record comes first; if it fails, its code is returned and no COM key is
    // written.
    QXINTRFCRESULT result = QXRegisterServer(effectmanager::ThisModule(), kEffect, "Checked COM Effect",
                                             effectmanager::kEffectCategory, nullptr, nullptr);
    if (result != QXINTRFC_OK) return result;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(effectmanager::ThisModule(), path, MAX_PATH);
    HKEY server = nullptr;
    const std::string key = std::string(kClassKey) + "\\InprocServer32";
    // GetModuleFileNameA gives 0 on failure and the full buffer size for a path it had to cut.
    // Either one ends registration before the key is created.
    if (length == 0 || length >= MAX_PATH ||
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &server, nullptr) != ERROR_SUCCESS)
        return QXINTRFC_REGISTRY_ERROR;
    // length leaves out the terminating zero, which REG_SZ data should include, hence the 1 added;
    // the 5 for "Both" counts it too.
    LONG rc = RegSetValueExA(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), length + 1);
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(server, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 5);
    RegCloseKey(server);
    return rc == ERROR_SUCCESS ? QXINTRFC_OK : QXINTRFC_REGISTRY_ERROR;
}

STDAPI DllUnregisterServer() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
    return effectmanager::UnregisterEffect(kEffect);
}
