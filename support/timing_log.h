// The timing log: one entry per measured interval in "C:\QXMeasureTiming.ini".
#pragma once

namespace qx {

// Writes "<YYYYMMDD h:m:s:ms> logText" = "N micro-second" into section
// "QXMeasureTiming", stamped with the current UTC time; CR, LF and "=" in the
// text are written as spaces, so the text stays within its entry. A failed write is
// ignored: the log is a diagnostic aid.
void WriteTimingLogEntry(const char* logText, unsigned long microseconds);

}  // namespace qx
