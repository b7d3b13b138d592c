#include "bench/process_usage.h"

namespace bench {
namespace {

// Handle values are multiples of 4 from 4 up, and the system gives a new
// handle the lowest free slot, so the open ones sit at the bottom of the
// table; a run this long of free slots is past its end in a process of the
// bench's size.
constexpr int kFreeSlotsPastTheEnd = 1024;

// Counted slot by slot in the own table. Not through the system's handle
// listing (NtQuerySystemInformation class 16): Wine's server walks past the
// end of the table of a process that has no handle yet (one just started)
// and crashes, which leaves every process of the prefix waiting on it.
long CountOwnHandles() {
    long open = 0;
    int freeRun = 0;
    for (ULONG_PTR value = 4; freeRun < kFreeSlotsPastTheEnd; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++open;
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return open;
}

// Committed private memory, region by region: what Windows reports as
// private bytes. Wine leaves PROCESS_MEMORY_COUNTERS_EX.PrivateUsage at 0.
SIZE_T CountPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;  // the top of the address space
        address = next;
    }
    return total;
}

}  // namespace

ProcessUsage MeasureProcessUsage() {
    ProcessUsage usage;
    usage.handles = CountOwnHandles();
    usage.privateBytes = CountPrivateBytes();
    return usage;
}

}  // namespace bench
