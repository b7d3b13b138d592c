// qxreg.exe run from the benchmark as a user runs it: a process of its own,
// its stdout read to the end through a pipe (or sent to NUL), against the
// hives named by QXREG_SANDBOX; and a baseline program run the same way.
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

// Where the tool's stdout goes: a pipe the benchmark reads to the end, or the
// NUL device (a character device, as a user's "> NUL" gives it).
enum class ToolOutput { kPipe, kNul };

// Runs the tool with `arguments` against `sandbox` (the tool's QXREG_SANDBOX).
ToolRun RunTool(const std::string& sandbox, const std::vector<std::string>& arguments,
                ToolOutput output = ToolOutput::kPipe);
// The same for another program beside fxbench.exe, given by its file name.
ToolRun RunProgram(const std::string& program, const std::string& sandbox, const std::vector<std::string>& arguments,
                   ToolOutput output = ToolOutput::kPipe);

}  // namespace bench
