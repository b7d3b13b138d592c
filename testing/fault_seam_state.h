// What the fault seam knows while it is installed: one slot per hooked
// platform function (its original, its replacement, its calls and planned
// failures) and the resources the module obtained and has not given back.
// Hooks run on any thread, so all of it is behind one lock.
#pragma once

#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qxtest::seam {

// A planned failure: fires when `callsLeft` reaches zero (`always`: on every call).
struct PlannedFailure {
    int callsLeft;
    bool always;
    DWORD error;
};

struct Slot {
    const char* dll = nullptr;
    const char* function = nullptr;
    void* hook = nullptr;
    // False for functions without a failure value (GetSystemTime, CoTaskMemFree, RtlFreeUnicodeString).
    bool canFail = true;

    void* original = nullptr;  // null while the module does not import it through the seam
    // For a function the module binds on first use: the DLL it is bound from,
    // whose GetProcAddress answer the seam turns into the hook.
    HMODULE lazyModule = nullptr;
    void* replacement = nullptr;
    int calls = 0;
    std::vector<PlannedFailure> plans;
};

// Every function the seam knows, with its hook (fault_seam_hooks.cc).
std::vector<Slot>& Slots();
Slot* FindSlot(const std::string& function);

enum Resource { kKeys, kModules, kKernelHandles, kViews, kComTexts, kResourceCount };

// The one lock and the state shared by the hooks and the seam.
struct SeamState {
    std::mutex lock;
    bool installed = false;
    std::vector<std::string> log;
    std::multiset<const void*> held[kResourceCount];
};
SeamState& State();

// The seam's hook in place of what GetProcAddress found, when that is a
// function the module binds on first use; else `address` itself.
void* LazyHookFor(HMODULE module, const char* name, void* address);

// One call of a hooked function: counted and logged on entry, with the
// decision whether it fails and, if not, what to call in its place.
class Call {
public:
    // `hook`: the hook making the call, which names its slot.
    template <typename Hook>
    explicit Call(Hook* hook) : Call(reinterpret_cast<void*>(hook)) {}

    bool fails() const { return fails_; }
    DWORD error() const { return error_; }
    template <typename Function>
    Function target() const {
        return reinterpret_cast<Function>(target_);
    }

private:
    explicit Call(void* hook);

    bool fails_ = false;
    DWORD error_ = 0;
    void* target_ = nullptr;
};

// A resource the module obtained / gave back. Giving back one that was not
// obtained through the seam (or a null one) changes nothing.
void Obtained(Resource resource, const void* handle);
void Released(Resource resource, const void* handle);

}  // namespace qxtest::seam
