#include "testing/fault_seam_state.h"

#include <cstdlib>

namespace qxtest::seam {
namespace {

// The seam's bookkeeping must not disturb the last error a platform call left.
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }

private:
    DWORD error_;
};

Slot& SlotOfHook(void* hook) {
    for (Slot& slot : Slots())
        if (slot.hook == hook) return slot;
    // A hook without a slot is a fault of the seam itself.
    std::abort();
}

}  // namespace

SeamState& State() {
    static SeamState state;
    return state;
}

Slot* FindSlot(const std::string& function) {
    for (Slot& slot : Slots())
        if (function == slot.function) return &slot;
    return nullptr;
}

Call::Call(void* hook) {
    KeepLastError keep;
    Slot& slot = SlotOfHook(hook);
    SeamState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++slot.calls;
    state.log.emplace_back(slot.function);
    // Every countdown counts this call; the first plan due decides the error.
    for (auto plan = slot.plans.begin(); plan != slot.plans.end();) {
        bool due = plan->always || --plan->callsLeft == 0;
        if (due && !fails_) {
            fails_ = true;
            error_ = plan->error;
        }
        plan = due && !plan->always ? slot.plans.erase(plan) : plan + 1;
    }
    target_ = slot.replacement ? slot.replacement : slot.original;
}

void* LazyHookFor(HMODULE module, const char* name, void* address) {
    // An ordinal is no name.
    if (!address || !module || reinterpret_cast<ULONG_PTR>(name) <= 0xffff) return address;
    KeepLastError keep;
    Slot* slot = FindSlot(name);
    std::lock_guard<std::mutex> guard(State().lock);
    return slot && slot->lazyModule == module ? slot->hook : address;
}

void Obtained(Resource resource, const void* handle) {
    if (!handle) return;
    KeepLastError keep;
    SeamState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.held[resource].insert(handle);
}

void Released(Resource resource, const void* handle) {
    KeepLastError keep;
    SeamState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto& held = state.held[resource];
    auto found = held.find(handle);
    if (found != held.end()) held.erase(found);
}

}  // namespace qxtest::seam
