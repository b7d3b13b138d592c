#include "support/timing_log.h"

#include <windows.h>

#include <cstdio>

namespace qx {

void WriteTimingLogEntry(const char* logText, unsigned long microseconds) {
    SYSTEMTIME now;
    GetSystemTime(&now);

    // snprintf cuts a long key to the buffer, terminator included.
    char key[1024];
    std::snprintf(key, sizeof key, "<%04lu%02lu%02lu %lu:%lu:%lu:%lu> %s", static_cast<unsigned long>(now.wYear),
                  static_cast<unsigned long>(now.wMonth), static_cast<unsigned long>(now.wDay),
                  static_cast<unsigned long>(now.wHour), static_cast<unsigned long>(now.wMinute),
                  static_cast<unsigned long>(now.wSecond), static_cast<unsigned long>(now.wMilliseconds), logText);
    // A line break would end the entry's line and start lines of the
    // caller's text (sections, entries); "=" would end the key early. It is a
    // log: such characters become spaces and the entry is still written.
    for (char* c = key; *c; ++c)
        if (*c == '\r' || *c == '\n' || *c == '=') *c = ' ';
    char value[32];
    std::snprintf(value, sizeof value, "%lu micro-second", microseconds);

    WritePrivateProfileStringA("QXMeasureTiming", key, value, "C:\\QXMeasureTiming.ini");
}

}  // namespace qx
