// qxreg.exe run from the benchmark as a user runs it: a process of its own,
// its stdout read to the end through a pipe, against the hives named by
// QXREG_SANDBOX; and a baseline program run the same way.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

struct ToolRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    double microseconds = 0;  // from the start of the process to its end
};

// build/bin/qxreg.exe, beside fxbench.exe.
std::string ToolPath();
// A file beside fxbench.exe.
std::string BinPath(const std::string& name);

// Runs the tool with `arguments` against `sandbox` (the tool's QXREG_SANDBOX).
ToolRun RunTool(const std::string& sandbox, const std::vector<std::string>& arguments);
// The same for another program beside fxbench.exe, given by its file name.
ToolRun RunProgram(const std::string& program, const std::string& sandbox, const std::vector<std::string>& arguments);

}  // namespace bench
