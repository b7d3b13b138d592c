/*
 * Measures the time between two calls of one exported function: a call with nonzero `start` stores
 * the counter's rate and value in the caller's variables, and a later call with 0 turns the ticks
 * since then into microseconds. All state lives with the caller, so the starting call must come
 * first. The result can go to a variable, a message box and a log, each left out when its pointer
 * is null.
 */
#include "QXServices.h"

#include "support/elapsed_microseconds.h"
#include "support/lazy_import.h"
#include "support/timing_log.h"

#include <cstdio>

namespace {

int StartTiming(LARGE_INTEGER* frequency, LARGE_INTEGER* startCount) {
    if (!QueryPerformanceFrequency(frequency)) return 0;
    return QueryPerformanceCounter(startCount);
}

int StopTiming(const LARGE_INTEGER* frequency, const LARGE_INTEGER* startCount, unsigned long* elapsed,
               const char* caption, const char* logText) {
    LARGE_INTEGER now;
    int counted = QueryPerformanceCounter(&now);
    if (!counted) return 0;
    // Without a successful start call there is no rate to divide by.
    if (frequency->QuadPart <= 0) return 0;

    // Unsigned subtraction: wraps where the signed one would be undefined.
    LONGLONG ticks = static_cast<LONGLONG>(static_cast<ULONGLONG>(now.QuadPart) -
                                           static_cast<ULONGLONG>(startCount->QuadPart));
    unsigned long microseconds = qx::ElapsedMicroseconds(ticks, frequency->QuadPart);

    if (elapsed) *elapsed = microseconds;
    if (caption) {
        char text[64];
        // An unsigned long has at most 10 digits on Windows, so the text takes at most 13 + 10 +
        // 13 = 36 characters.
        std::snprintf(text, sizeof text, "Time taken = %lu micro-second", microseconds);
        qx::lazy::MessageBoxA(nullptr, text, caption, MB_OK);
    }
    // Stamped after the message box is closed, on purpose.
    if (logText) qx::WriteTimingLogEntry(logText, microseconds);
    return counted;
}

}  // namespace

extern "C" int WINAPI QXMeasureTiming(int start, LARGE_INTEGER* frequency, LARGE_INTEGER* startCount,
                                     unsigned long* elapsed, const char* caption, const char* logText) {
    if (!frequency || !startCount) return 0;
    if (start) return StartTiming(frequency, startCount);
    return StopTiming(frequency, startCount, elapsed, caption, logText);
}
