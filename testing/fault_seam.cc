/*
 * Redirects a loaded module's imported functions to hooks, and lets a test plan failures, swap in
 * replacements, count calls and ask how many resources are held. The constructor claims the shared
 * state, resets the slots and patches the import entries; the destructor writes the old entries
 * back. Plans, counts, log and held resources live in that one state behind its lock, so only one
 * seam can be installed at a time. A slot's original, set while patching, is what marks a function
 * as hooked.
 */
#include "testing/fault_seam.h"

#include "testing/fault_seam_imports.h"
#include "testing/fault_seam_state.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace qxtest {
namespace {

using seam::Slot;
using seam::State;

// The three lookups build on each other: known to the seam, imported by the module, able to fail.
// A wrong name in a test therefore throws instead of leaving a plan that has no effect.
Slot& KnownSlot(const std::string& function) {
    Slot* slot = seam::FindSlot(function);
    if (!slot) throw std::invalid_argument("the fault seam does not know " + function);
    return *slot;
}

// A plan for a function the module never calls through the seam would
// silently never fire.
Slot& HookedSlot(const std::string& function) {
    Slot& slot = KnownSlot(function);
    if (!slot.original) throw std::invalid_argument("the module does not import " + function);
    return slot;
}

Slot& FailableSlot(const std::string& function) {
    Slot& slot = HookedSlot(function);
    if (!slot.canFail) throw std::invalid_argument(function + " has no failure value");
    return slot;
}

// Takes the lock itself, so it must not be called with the lock held.
int Held(seam::Resource resource) {
    std::lock_guard<std::mutex> guard(State().lock);
    return static_cast<int>(State().held[resource].size());
}

}  // namespace

FaultSeam::FaultSeam(const char* moduleName) {
    HMODULE module = GetModuleHandleA(moduleName);
    if (!module) throw std::invalid_argument(std::string("module not loaded: ") + moduleName);
    {
        // The lock is released before patching because the callbacks below take it again. If a
        // seam is already installed, the throw comes before anything is changed and outside the
        // try block, so the first seam stays as it is.
        std::lock_guard<std::mutex> guard(State().lock);
        if (State().installed) throw std::logic_error("a fault seam is installed already");
        State().installed = true;
        State().log.clear();
        for (auto& held : State().held) held.clear();
        for (Slot& slot : seam::Slots()) {
            slot.original = slot.replacement = nullptr;
            slot.lazyModule = nullptr;
            slot.calls = 0;
            slot.plans.clear();
        }
    }
    try {
        seam::ForEachNamedImport(module, [this](const char* dll, const char* function, void** entry) {
            Slot* slot = seam::FindSlot(function);
            // The DLL must match as well as the function name, ignoring case; a function of the
            // same name from another DLL stays unpatched.
            if (!slot || _stricmp(dll, slot->dll) != 0) return;
            {
                // The original must be in place before the first call can reach the hook.
                std::lock_guard<std::mutex> guard(State().lock);
                slot->original = *entry;
            }
            patched_.push_back({entry, seam::WriteImportEntry(entry, slot->hook), slot->hook, false});
        });
        // A function bound on first use is unbound for the seam's lifetime, so
        // that the module binds it again through the loader calls the seam
        // sees (and can fail); the binding then gets the hook.
        seam::ForEachLazyImport(module, [this](const char* dll, const char* function, void** entry) {
            Slot* slot = seam::FindSlot(function);
            if (!slot || _stricmp(dll, slot->dll) != 0) return;
            // The real address comes from the DLL's exports, since an entry bound on first use may
            // not hold it yet. Without such an export the entry is left alone.
            void* original = seam::ExportAddress(dll, function);
            if (!original) return;
            {
                std::lock_guard<std::mutex> guard(State().lock);
                slot->original = original;
                slot->lazyModule = GetModuleHandleA(dll);
            }
            patched_.push_back({entry, seam::WriteImportEntry(entry, nullptr), slot->hook, true});
        });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the entries patched so far are
        // restored here and the installed mark is cleared.
        Uninstall();
        throw;
    }
}

FaultSeam::~FaultSeam() { Uninstall(); }

void FaultSeam::Uninstall() {
    // An entry is restored only if it still holds the hook or, for a lazy one, is still unbound; a
    // value written by someone else since then is kept. Going backwards matters if one entry was
    // patched twice: the value from before the first patch is written last.
    for (auto patch = patched_.rbegin(); patch != patched_.rend(); ++patch)
        if (*patch->entry == patch->hook || (patch->lazy && !*patch->entry))
            seam::WriteImportEntry(patch->entry, patch->original);
    patched_.clear();
    std::lock_guard<std::mutex> guard(State().lock);
    for (Slot& slot : seam::Slots()) {
        slot.replacement = nullptr;
        slot.plans.clear();
    }
    State().installed = false;
}

void FaultSeam::FailNth(const std::string& function, int nth, DWORD error) {
    if (nth < 1) throw std::invalid_argument("calls are counted from 1");
    Slot& slot = FailableSlot(function);
    std::lock_guard<std::mutex> guard(State().lock);
    // Plans add up: failing calls 1 and 3 of a function takes two FailNth calls, and both plans
    // stay stored.
    slot.plans.push_back({nth, false, error});
}

void FaultSeam::FailAlways(const std::string& function, DWORD error) {
    Slot& slot = FailableSlot(function);
    std::lock_guard<std::mutex> guard(State().lock);
    // The 0 cannot be mistaken for a planned call, as FailNth refuses numbers below 1; the flag
    // marks the plan as lasting.
    slot.plans.push_back({0, true, error});
}

void FaultSeam::ClearFailures() {
    std::lock_guard<std::mutex> guard(State().lock);
    for (Slot& slot : seam::Slots()) slot.plans.clear();
}

// Returns the real function, so that a replacement can pass calls on to it. ClearFailures leaves
// the replacement in place; Uninstall removes it.
void* FaultSeam::Replace(const std::string& function, void* replacement) {
    Slot& slot = HookedSlot(function);
    std::lock_guard<std::mutex> guard(State().lock);
    slot.replacement = replacement;
    return slot.original;
}

bool FaultSeam::Hooks(const std::string& function) const {
    // Uses KnownSlot so that a function the module does not import gives false; only a name the
    // seam does not know throws.
    Slot& slot = KnownSlot(function);
    std::lock_guard<std::mutex> guard(State().lock);
    return slot.original != nullptr;
}

int FaultSeam::Calls(const std::string& function) const {
    Slot& slot = KnownSlot(function);
    std::lock_guard<std::mutex> guard(State().lock);
    return slot.calls;
}

std::vector<std::string> FaultSeam::CallLog() const {
    std::lock_guard<std::mutex> guard(State().lock);
    // The copy is made before the guard releases the lock, so later calls do not change the
    // caller's list.
    return State().log;
}

// Plans, replacements and held resources survive this, so a test can start a fresh count halfway
// through.
void FaultSeam::ResetCounts() {
    std::lock_guard<std::mutex> guard(State().lock);
    State().log.clear();
    for (Slot& slot : seam::Slots()) slot.calls = 0;
}

int FaultSeam::OpenKeys() const { return Held(seam::kKeys); }
int FaultSeam::LoadedModules() const { return Held(seam::kModules); }
int FaultSeam::KernelHandles() const { return Held(seam::kKernelHandles); }
int FaultSeam::MappedViews() const { return Held(seam::kViews); }
int FaultSeam::ComTexts() const { return Held(seam::kComTexts); }

}  // namespace qxtest
