// Creating a registered component's object through its own module's class
// factory, and releasing the modules that no longer serve any object.
#include "common/com_ptr.h"
#include "common/proc_address.h"
#include "common/unique_handle.h"
#include "registry/component_file.h"
#include "registry/loaded_library_list.h"
#include "registry/module_location.h"

#include <utility>

namespace qx {
namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

GetClassObject FindGetClassObject(HMODULE module) {
    return ProcAddress<GetClassObject>(module, "DllGetClassObject");
}

}  // namespace
}  // namespace qx

using namespace qx;

extern "C" QXINTRFCRESULT WINAPI QXCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context,
                                                   REFIID interfaceId, void** object) {
    if (!object) return QXINTRFC_INVALID_ARGUMENT;
    *object = nullptr;

    char path[MAX_PATH];
    QXINTRFCRESULT result = ResolveComponentFile(classId, path, MAX_PATH);
    if (result != QXINTRFC_OK) return result;

    // Declared before the factory, so the factory is released before the module is freed.
    UniqueModule module(LoadModuleFile(path));
    if (!module) return QXINTRFC_LOAD_LIBRARY_FAILED;
    GetClassObject getClassObject = FindGetClassObject(module.get());
    if (!getClassObject) return QXINTRFC_ENTRY_POINT_MISSING;

    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) {
        factory.release();  // a failing module's out-parameter is not ours to release
        return QXINTRFC_GETCLASSOBJ_FAILED;
    }
    // Success without a factory is a failure to give one.
    if (!factory) return QXINTRFC_GETCLASSOBJ_FAILED;

    hr = factory.get()->CreateInstance(outer, interfaceId, object);
    factory.reset();
    // Success without an object would hand the caller a null interface as a result.
    if (FAILED(hr) || !*object) return QXINTRFC_CREATE_INSTANCE_FAILED;

    LoadedLibraries().Append(std::move(module));
    return QXINTRFC_OK;
}

extern "C" void WINAPI QXFreeUnusedLibraries(void) {
    LoadedLibraries().FreeUnused();
}
