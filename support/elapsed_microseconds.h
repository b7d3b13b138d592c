// Counter ticks to micro-seconds, exact for every 64-bit tick count.
#pragma once

#include <windows.h>

namespace qx {

// ticks × 1,000,000 / frequency, truncated toward zero, reported as the low
// 32 bits of the quotient. frequency must be positive.
unsigned long ElapsedMicroseconds(LONGLONG ticks, LONGLONG frequency);

}  // namespace qx
