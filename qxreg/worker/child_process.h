// Runs a program with its output captured and a time limit, so a child that
// crashes or hangs is reported and the caller goes on.
#pragma once

#include <windows.h>

#include <string>

namespace qxreg {

struct ProcessOutcome {
    bool started = false;
    DWORD startError = 0;   // GetLastError of CreateProcessA when not started
    bool timedOut = false;  // ended by us at the time limit
    DWORD exitCode = 0;
    std::string out;  // stdout, with "\r\n" turned into "\n"
    std::string err;  // stderr, likewise
};

// Standard input is the null device. Output is read while the child runs and
// until it ends; what a grandchild that inherited the pipes writes later is lost.
ProcessOutcome RunProcess(const std::string& commandLine, DWORD timeoutMilliseconds);

// The path of the running executable (to start the tool again).
std::string OwnExecutablePath();

}  // namespace qxreg
