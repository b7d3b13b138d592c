// Platform functions that only some paths need, bound on first use: their
// DLLs (ole32, user32) each drag in a dozen more, and loading them
// with the library (or with qxreg, which compiles this file too) would make
// every host and every start of the tool pay for paths it may never take.
// Each function here fails the way the platform's own does when its DLL
// cannot be loaded from the system folder or lacks the function.
#pragma once

#include <windows.h>

namespace qx {

// One function of a system DLL: its address once bound, else null. The table
// of these lives in a section of its own (kLazyImportSection), laid out like
// an import table, so that the tests' fault seam finds and patches the
// entries as it does the import table's.
struct LazyImport {
    const wchar_t* dll;
    const char* function;
    void* volatile address;
};

constexpr char kLazyImportSection[] = ".lazyimp";

namespace lazy {

// CoInitializeEx: an HRESULT failure when ole32 cannot be bound.
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
// CoUninitialize: nothing when ole32 cannot be bound.
void CoUninitialize();
// CoCreateInstance: an HRESULT failure when ole32 cannot be bound.
HRESULT CoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId, LPVOID* object);
// CoCreateGuid: an HRESULT failure when ole32 cannot be bound.
HRESULT CoCreateGuid(GUID* guid);
// MessageBoxA: 0, with the last error, when user32 cannot be bound.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Binds the function now, without calling it: for a caller about to take a
// lock. A first binding loads a DLL, which waits for the loader lock; under
// our lock, that wait could meet a thread in a DllMain that waits for ours.
// Binding that fails is left for the call itself to report.
void BindCoCreateGuid();

}  // namespace lazy
}  // namespace qx
