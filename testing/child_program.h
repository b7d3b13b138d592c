// Programs a test runs in a process of its own: the probes and peers built
// beside the tests, and the platform's own tools. A child inherits no handle
// and gets no standard streams, so nothing it prints mixes into the test's
// output: it answers by its exit code.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>

#include <string>

namespace qxtest {

// The exit code given for a child that did not start or did not end in time.
constexpr DWORD kNoExitCode = 0xFFFFFFFF;
// How long a child that runs to its end is given.
constexpr DWORD kChildMilliseconds = 60000;

// The folder of the running test executable (build/bin), without a closing
// backslash.
std::string TestFolder();
// `name` in that folder.
std::string TestFile(const std::string& name);

// Starts `commandLine` (the program and its arguments, quoted as needed):
// the process, or an empty handle when it did not start.
qx::UniqueKernelHandle StartProcess(const std::string& commandLine);
// Starts `program` from the test's folder with `arguments` after it.
qx::UniqueKernelHandle StartTestProgram(const std::string& program, const std::string& arguments);

// The exit code of `process` once it has ended, waiting `milliseconds` at
// most; kNoExitCode when it is still running then.
DWORD ExitCodeWithin(HANDLE process, DWORD milliseconds);

// Runs `commandLine` to its end: its exit code, or kNoExitCode.
DWORD RunProcess(const std::string& commandLine);
// Runs `program` from the test's folder to its end: its exit code, or kNoExitCode.
DWORD RunTestProgram(const std::string& program, const std::string& arguments);

}  // namespace qxtest
