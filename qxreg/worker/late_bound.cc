#include "qxreg/worker/late_bound.h"

#include "common/unique_handle.h"

#include <objbase.h>
#include <shlwapi.h>

namespace qxreg {
namespace late {
namespace {

// A DLL of the system folder, never one beside the tool or on PATH, pinned
// for the life of the process: COM stays entered until the process ends,
// and nothing may unload ole32 under it.
HMODULE PinnedSystemLibrary(const wchar_t* dll) {
    qx::UniqueModule module(LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    HMODULE pinned = nullptr;
    if (!module || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                       reinterpret_cast<LPCWSTR>(module.get()), &pinned))
        return nullptr;
    return module.release();
}

// The function's address, kept in its own slot once bound, or null with the
// last error set. Threads that race here bind the same address.
template <typename Function>
Function Bound(void* volatile& slot, const wchar_t* dll, const char* name) {
    if (!slot)
        if (HMODULE module = PinnedSystemLibrary(dll)) slot = reinterpret_cast<void*>(GetProcAddress(module, name));
    return reinterpret_cast<Function>(slot);
}

HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
    static void* volatile slot = nullptr;
    auto function = Bound<decltype(&::CoInitializeEx)>(slot, L"ole32.dll", "CoInitializeEx");
    return function ? function(reserved, model) : LastErrorResult();
}

void CoUninitialize() {
    static void* volatile slot = nullptr;
    if (auto function = Bound<decltype(&::CoUninitialize)>(slot, L"ole32.dll", "CoUninitialize")) function();
}

HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId, LPVOID* object) {
    static void* volatile slot = nullptr;
    auto function = Bound<decltype(&::CoCreateInstance)>(slot, L"ole32.dll", "CoCreateInstance");
    if (function) return function(classId, outer, context, interfaceId, object);
    if (object) *object = nullptr;
    return LastErrorResult();
}

DWORD SHDeleteEmptyKeyA(HKEY key, LPCSTR subkey) {
    static void* volatile slot = nullptr;
    auto function = Bound<decltype(&::SHDeleteEmptyKeyA)>(slot, L"shlwapi.dll", "SHDeleteEmptyKeyA");
    if (function) return function(key, subkey);
    const DWORD error = GetLastError();
    return error ? error : ERROR_PROC_NOT_FOUND;
}

}  // namespace late
}  // namespace qxreg
