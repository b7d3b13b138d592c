#include "support/elapsed_microseconds.h"

#include <cstdint>

namespace qx {
namespace {

constexpr uint32_t kMicrosecondsPerSecond = 1000000;

// The 96-bit product of a 64-bit and a 32-bit number as two 64-bit halves
// (this target has no 128-bit integer type).
struct Wide {
    uint64_t high;
    uint64_t low;
};

Wide Multiply(uint64_t value, uint32_t factor) {
    uint64_t lowPart = (value & 0xffffffffu) * factor;
    uint64_t highPart = (value >> 32) * factor + (lowPart >> 32);
    return {highPart >> 32, (highPart << 32) | (lowPart & 0xffffffffu)};
}

// Long division; the quotient is kept modulo 2^64, which is all the caller
// reports. divisor < 2^63, so the running remainder never overflows.
uint64_t DivideModulo64(Wide dividend, uint64_t divisor) {
    uint64_t quotient = 0;
    uint64_t remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
        uint64_t next = bit >= 64 ? (dividend.high >> (bit - 64)) & 1 : (dividend.low >> bit) & 1;
        remainder = (remainder << 1) | next;
        quotient <<= 1;
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}

}  // namespace

unsigned long ElapsedMicroseconds(LONGLONG ticks, LONGLONG frequency) {
    // Work on the magnitude and negate after, which truncates toward zero
    // as signed division does.
    bool negative = ticks < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    uint64_t quotient = DivideModulo64(Multiply(magnitude, kMicrosecondsPerSecond), static_cast<uint64_t>(frequency));
    if (negative) quotient = 0 - quotient;
    return static_cast<unsigned long>(quotient & 0xffffffffu);
}

}  // namespace qx
