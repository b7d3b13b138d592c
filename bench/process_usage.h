// What the process holds: open handles and private bytes. GetProcessHandleCount
// reports 0 under Wine, so handles are counted from the system's handle table
// (NtQuerySystemInformation class 16), the entries owned by this process.
#pragma once

#include <windows.h>

namespace bench {

struct ProcessUsage {
    long handles = -1;  // -1 when the handle table could not be read
    SIZE_T privateBytes = 0;
};

ProcessUsage MeasureProcessUsage();

}  // namespace bench
