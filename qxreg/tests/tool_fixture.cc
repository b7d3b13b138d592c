#include "qxreg/tests/tool_fixture.h"

#include "qxreg/registry/module_path.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/command_line.h"
#include "testing/registry_sandbox.h"

#include <cstdio>

namespace qxregtest {

std::ostream& operator<<(std::ostream& stream, const ToolRun& run) {
    return stream << "exit " << run.exitCode << "\n--- stdout\n" << run.out << "--- stderr\n" << run.err;
}

namespace {

qx::UniqueHKey CreateScratch(const std::string& path) {
    qx::UniqueHKey key;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, key.put(), nullptr);
    EXPECT_EQ(rc, ERROR_SUCCESS) << path;
    return key;
}

}  // namespace

void QxregTool::SetUp() {
    char name[160];
    std::snprintf(name, sizeof name, "Software\\QXTestSandbox\\qxreg-%lu-%lu-%s", GetCurrentProcessId(), GetTickCount(),
                  qxtest::GuidText(qxtest::NewGuid()).c_str());
    scratchPath_ = name;
    machine_ = CreateScratch(scratchPath_ + "\\HKLM");
    user_ = CreateScratch(scratchPath_ + "\\HKCU");
    ASSERT_TRUE(machine_);
    ASSERT_TRUE(user_);
    // Children inherit the environment; one test runs at a time in a process.
    ASSERT_TRUE(SetEnvironmentVariableA(qxreg::kSandboxVariable, scratchPath_.c_str()));
}

void QxregTool::TearDown() {
    SetEnvironmentVariableA(qxreg::kSandboxVariable, nullptr);
    machine_.reset();
    user_.reset();
    if (!scratchPath_.empty()) RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath_.c_str());
}

std::string QxregTool::BinFile(const std::string& name) { return qxreg::HostFolder() + "\\" + name; }

ToolRun QxregTool::Run(const std::vector<std::string>& arguments, DWORD timeoutMilliseconds) {
    qxreg::ProcessOutcome outcome =
        qxreg::RunProcess(qxreg::JoinCommandLine(BinFile("qxreg.exe"), arguments), timeoutMilliseconds);
    EXPECT_TRUE(outcome.started) << "CreateProcess failed: " << outcome.startError;
    EXPECT_FALSE(outcome.timedOut) << "qxreg.exe did not finish in time";
    return ToolRun{outcome.exitCode, outcome.out, outcome.err};
}

}  // namespace qxregtest
