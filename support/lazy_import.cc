#include "support/lazy_import.h"

#include "common/unique_handle.h"

#include <objbase.h>

#include <cwchar>

namespace qx {
namespace {

enum Function {
    kCoInitializeEx,
    kCoUninitialize,
    kCoCreateInstance, kCoCreateGuid, kMessageBoxA,
    kFunctionCount
};

// Every function bound on first use, in one array: the section holds nothing else.
__attribute__((section(".lazyimp"), used)) LazyImport gImports[kFunctionCount] = {
    {L"ole32.dll", "CoInitializeEx", nullptr},
    {L"ole32.dll", "CoUninitialize", nullptr},
    {L"ole32.dll", "CoCreateInstance", nullptr},
    {L"ole32.dll", "CoCreateGuid", nullptr},
    {L"user32.dll", "MessageBoxA", nullptr},
};

// A DLL of the system folder, never one found beside the host or on PATH.
HMODULE LoadSystemLibrary(const wchar_t* dll) {
    HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system that predates the flag refuses it: there the folder's full path.
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    wchar_t path[MAX_PATH];
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
    if (folder == 0) return nullptr;
    if (folder + 1 + std::wcslen(dll) >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[folder] = L'\\';
    std::wcscpy(path + folder + 1, dll);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The DLL stays loaded for the life of the process: pinned, not freed. This
// library could only free it from its own detach, where FreeLibrary is not
// safe; and once pinned, a module's reference count no longer moves, so a
// host that loads and unloads this library again and again leaves no growing
// count behind. The load's own reference goes with the pin.
HMODULE LoadPinnedSystemLibrary(const wchar_t* dll) {
    UniqueModule module(LoadSystemLibrary(dll));
    if (!module) return nullptr;
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(module.get()), &pinned)) {
        const DWORD error = GetLastError();
        module.reset();
        SetLastError(error);
        return nullptr;
    }
    return module.release();
}

// The function's address, or null with the last error set.
void* BoundAddress(LazyImport& import) {
    if (void* address = import.address) return address;
    HMODULE module = LoadPinnedSystemLibrary(import.dll);
    if (!module) return nullptr;
    void* address = reinterpret_cast<void*>(GetProcAddress(module, import.function));
    if (!address) return nullptr;
    // Threads that race here bind the same function; the first answer stands.
    void* earlier = InterlockedCompareExchangePointer(const_cast<void**>(&import.address), address, nullptr);
    return earlier ? earlier : address;
}

template <typename Pointer>
Pointer Bound(Function function) {
    return reinterpret_cast<Pointer>(BoundAddress(gImports[function]));
}

HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

namespace lazy {

HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
    auto function = Bound<decltype(&::CoInitializeEx)>(kCoInitializeEx);
    return function ? function(reserved, model) : LastErrorResult();
}

void CoUninitialize() {
    if (auto function = Bound<decltype(&::CoUninitialize)>(kCoUninitialize)) function();
}

HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId, LPVOID* object) {
    auto function = Bound<decltype(&::CoCreateInstance)>(kCoCreateInstance);
    if (!function) {
        if (object) *object = nullptr;
        return LastErrorResult();
    }
    return function(classId, outer, context, interfaceId, object);
}

HRESULT CoCreateGuid(GUID* guid) {
    auto function = Bound<decltype(&::CoCreateGuid)>(kCoCreateGuid);
    return function ? function(guid) : LastErrorResult();
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    auto function = Bound<decltype(&::MessageBoxA)>(kMessageBoxA);
    return function ? function(owner, text, caption, type) : 0;
}

void BindCoCreateGuid() { BoundAddress(gImports[kCoCreateGuid]); }

}  // namespace lazy
}  // namespace qx
