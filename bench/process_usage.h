// What the process holds: open handles and private bytes. GetProcessHandleCount
// reports 0 under Wine, so handles are counted by asking the process's own
// table about each slot.
#pragma once

#include <windows.h>

namespace bench {

struct ProcessUsage {
    long handles = 0;
    SIZE_T privateBytes = 0;
};

ProcessUsage MeasureProcessUsage();

}  // namespace bench
