// Work that may crash or hang (loading a module, making a filter) runs in a
// child process: the tool started again as "qxreg --child JOB ARGS...". The
// child reports in lines "qxreg-child:KIND:TEXT" on stdout; the parent reads
// them, or says that the child crashed or hung.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace qxreg {

constexpr const char kChildSwitch[] = "--child";

// Seconds a child may take before it counts as hung, unless --timeout says otherwise.
constexpr DWORD kDefaultChildSeconds = 10;

struct ChildReport {
    enum Outcome { kReported, kCrashed, kHung, kNotStarted, kSilent } outcome = kNotStarted;
    std::vector<std::pair<std::string, std::string>> lines;  // kind, text
    DWORD exitCode = 0;
    std::string detail;  // for the outcomes other than kReported: in words
};

// Runs "qxreg --child JOB ARGS..." with a time limit.
ChildReport RunChild(const std::string& job, const std::vector<std::string>& arguments, DWORD timeoutSeconds);

// The child side: one report line.
void EmitChildLine(const char* kind, const std::string& text);

// The child side: a crash ends the process with the exception code at once,
// with no debugger and no dialog, so the parent can name it.
void ReportCrashesByExitCode();

}  // namespace qxreg
