// The stack protector of our own modules still ends a process whose stack is
// smashed, now that its guard and failure call are the modules' own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::string Folder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1);
}

// The probe's exit code, or -1 when it did not run or end.
DWORD RunProbe(const char* mode, int count) {
    std::string command = "\"" + Folder() + "stack_smash_probe.exe\" " + mode + " " + std::to_string(count);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return static_cast<DWORD>(-1);
    DWORD exitCode = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST(StackGuard, OverflowEndsTheProcessAndWritesThatFitDoNot) {
    const struct {
        const char* mode;
        int count;
        DWORD exitCode;
    } cases[] = {
        {"loop", 8, 0},
        {"loop", 40, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN)},
        {"copy", 8, 0},
        {"copy", 9, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProbe(c.mode, c.count), c.exitCode) << c.mode << " " << c.count;
}

}  // namespace
