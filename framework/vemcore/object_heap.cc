// The framework's object heap: the C++ heap behind a gate that a host (or a
// test) can close to see how its code copes with exhaustion.
#include "VemCore.h"

namespace ambrel {
namespace {

// Set while no other thread allocates framework objects.
AllocationGate currentGate = nullptr;
void* currentContext = nullptr;

}  // namespace

void SetAllocationGate(AllocationGate gate, void* context) {
    currentGate = gate;
    currentContext = context;
}

void* CBaseObject::operator new(std::size_t size) {
    if (currentGate && !currentGate(size, currentContext)) throw std::bad_alloc();
    return ::operator new(size);
}

void CBaseObject::operator delete(void* memory) noexcept { ::operator delete(memory); }

}  // namespace ambrel
