// The stack protector of our own modules still ends a process whose stack is
// smashed, now that its guard and failure call are the modules' own.
#include "testing/child_program.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// The probe's exit code, or kNoExitCode when it did not run or end.
DWORD RunProbe(const char* mode, int count) {
    return qxtest::RunTestProgram("stack_smash_probe.exe", std::string(mode) + " " + std::to_string(count));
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
