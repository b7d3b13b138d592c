#include "bench/process_usage.h"

#include <algorithm>
#include <vector>

namespace bench {
namespace {

// The layout of SystemHandleInformation (class 16).
struct HandleEntry {
    ULONG owner_pid;
    BYTE object_type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

long CountOwnHandles() {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    // Kept between calls, so that counting does not itself change the bytes counted.
    static std::vector<BYTE> buffer(1 << 16);
    for (;;) {
        ULONG returned = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &returned);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, returned + 4096));
            continue;
        }
        if (status < 0) return -1;
        const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
        const DWORD self = GetCurrentProcessId();
        long own = 0;
        for (ULONG i = 0; i < table->count; ++i)
            if (table->entries[i].owner_pid == self) ++own;
        return own;
    }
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
