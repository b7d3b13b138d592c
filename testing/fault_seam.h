// Fault injection for tests: patches the import address table of a loaded
// module (EffectManager.dll by default) so that its calls of platform
// functions go through the seam. A test can make the Nth call of a function
// fail with a chosen error, count calls, replace a function outright (for a
// clock, say), and check that every key, module, handle and COM text that the
// module obtained was given back. Production code is not touched.
//
// Functions the module binds on first use (support/lazy_import.h) are hooked
// too: the seam unbinds them while it is installed, and when the module binds
// one again, its GetProcAddress gets the hook. Other calls the module makes
// through GetProcAddress are not seen. One seam at a time: a second one while another is installed throws std::logic_error.
// A function name the seam does not know throws std::invalid_argument; so
// does planning a failure or replacement for a function the module does not
// import, since it could never take effect.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qxtest {

class FaultSeam {
public:
    // Hooks every import of `moduleName` that the seam knows (registry,
    // process and thread tokens, sections, shlwapi, loader, kernel handles, INI, GUID texts, COM, console writes, message box). The module must
    // be loaded already.
    explicit FaultSeam(const char* moduleName = "EffectManager.dll");
    // Restores the original import table entries.
    ~FaultSeam();

    FaultSeam(const FaultSeam&) = delete;
    FaultSeam& operator=(const FaultSeam&) = delete;

    // The nth call (1-based, counted from now) of `function` fails with
    // `error`: registry functions return it, kernel and loader functions
    // return their failure value with it as the last error, COM functions
    // return HRESULT_FROM_WIN32(error) (or `error` itself when it is already
    // a failure HRESULT), ntdll functions the NTSTATUS of `error` (or `error`
    // itself when it is already a failure status).
    void FailNth(const std::string& function, int nth, DWORD error);
    // Every call of `function` from now fails with `error`.
    void FailAlways(const std::string& function, DWORD error);
    // Drops all planned failures (counts stay).
    void ClearFailures();

    // Replaces `function` with `replacement` (same signature and calling
    // convention) for the seam's lifetime; returns the original.
    void* Replace(const std::string& function, void* replacement);

    // Whether the module imports `function` and the seam hooked it.
    bool Hooks(const std::string& function) const;

    // Calls of `function` seen since the seam was installed.
    int Calls(const std::string& function) const;
    // Names of the hooked functions called, in call order.
    std::vector<std::string> CallLog() const;
    void ResetCounts();

    // Obtained and not given back since the seam was installed:
    int OpenKeys() const;        // RegOpenKeyExA/RegCreateKeyExA vs RegCloseKey
    int LoadedModules() const;   // LoadLibraryA/LoadLibraryExA vs FreeLibrary
    int KernelHandles() const;   // CreateFileMappingA/CreateEventA/CreateMutexExA/DuplicateHandle/OpenProcessToken/OpenThreadToken vs CloseHandle
    int MappedViews() const;     // MapViewOfFile(Ex) vs UnmapViewOfFile
    int ComTexts() const;        // RtlStringFromGUID/StringFromCLSID vs RtlFreeUnicodeString/CoTaskMemFree

private:
    void Uninstall();

    struct PatchedEntry {
        void** entry;
        void* original;
        void* hook;
        bool lazy;  // an entry of the functions bound on first use
    };
    std::vector<PatchedEntry> patched_;
};

}  // namespace qxtest
