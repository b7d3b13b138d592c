#include "qxreg/tests/tool_fixture.h"

#include "qxreg/registry/module_path.h"
#include "qxreg/sandbox_hook.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/command_line.h"
#include "testing/registry_sandbox.h"

#include <sddl.h>

namespace qxregtest {

const std::string kViewBits = sizeof(void*) == 8 ? "64" : "32";
// Built from kViewBits, so it must stay below it: globals of one source file are initialized in
// the order they are defined.
const std::string kViewNote = " (" + kViewBits + "-bit view)";

void SetKeyAccess(HKEY root, const std::string& path, const char* sddl) {
    qx::UniqueHKey key;
    // Asks for WRITE_DAC alone, which a key's owner is granted even when the DACL denies
    // everything else, so a locked key can be opened again to restore it.
    ASSERT_EQ(RegOpenKeyExA(root, path.c_str(), 0, WRITE_DAC, key.put()), ERROR_SUCCESS) << path;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    // EXPECT, not ASSERT, so that a failure still reaches the LocalFree below.
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
}

std::ostream& operator<<(std::ostream& stream, const ToolRun& run) {
    return stream << "exit " << run.exitCode << "\n--- stdout\n" << run.out << "--- stderr\n" << run.err;
}

void QxregTool::SetUp() {
    // The tool redirects itself to the first hives, the subkeys HKLM and HKCU.
    scratch_.emplace();
    ASSERT_TRUE(scratch_->ok());
    ASSERT_TRUE(scratch_->MakeHives(hives_));
    // ... and HKEY_USERS to the subkey HKU, so that what a test's module
    // writes there is the test's own.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (scratch_->path() + "\\HKU").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, users_.put(), nullptr),
              ERROR_SUCCESS);
    // Children inherit the environment; one test runs at a time in a process.
    ASSERT_TRUE(SetEnvironmentVariableA(qxreg::kSandboxVariable, scratch_->path().c_str()));
}

void QxregTool::TearDown() {
    SetEnvironmentVariableA(qxreg::kSandboxVariable, nullptr);
    // The key handles close before scratch_ goes, since a deleted registry key lingers until its
    // last handle is closed.
    hives_.machine.reset();
    hives_.user.reset();
    users_.reset();
    scratch_.reset();
}

std::string QxregTool::AddComponent(const std::string& name, const std::string& file, const char* category) {
    const std::string id = qxtest::GuidText(qxtest::NewGuid());
    qxtest::WriteString(machine(), ComponentKey(id), nullptr, name);
    if (!file.empty()) qxtest::WriteString(machine(), ComponentKey(id), "File", file);
    if (category) qxtest::WriteString(machine(), CategoryEntry(category, id), nullptr, name);
    return id;
}

std::string QxregTool::AddEffect(const std::string& name, const char* className, const std::string& file,
                                 std::string id) {
    // A caller that passes an id chooses the key itself, for instance to write to one that already
    // exists.
    if (id.empty()) id = qxtest::GuidText(qxtest::NewGuid());
    qxtest::WriteString(machine(), CategoryEntry("CATEGORY_Effect", id), nullptr, name);
    qxtest::WriteString(machine(), ComponentKey(id), nullptr, name);
    if (className) qxtest::WriteString(machine(), ComponentKey(id), "Class Name", className);
    if (!file.empty()) qxtest::WriteString(machine(), ComponentKey(id), "File", file);
    return id;
}

std::string QxregTool::BinFile(const std::string& name) { return qxreg::HostFolder() + "\\" + name; }

CopiedModules::CopiedModules(const std::vector<std::string>& names) {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    // On success the length leaves out the terminating NUL; a value of MAX_PATH or more is the
    // size needed, with no path stored.
    if (length == 0 || length >= MAX_PATH) return;
    folder_ = std::string(temp, length) + "qxreg-modules-" + qxtest::GuidText(qxtest::NewGuid());
    if (!CreateDirectoryA(folder_.c_str(), nullptr)) {
        // An empty folder_ tells the destructor that there is no folder to remove.
        folder_.clear();
        return;
    }
    for (const std::string& name : names) {
        // TRUE makes the copy fail if the target exists, so a name listed twice leaves ok_ false.
        // Copies made before a failure are already in copies_ and still get deleted.
        if (!CopyFileA((qxreg::HostFolder() + "\\" + name).c_str(), path(name).c_str(), TRUE)) return;
        copies_.push_back(path(name));
    }
    ok_ = true;
}

CopiedModules::~CopiedModules() {
    // The files go first because RemoveDirectoryA removes only an empty folder.
    for (const std::string& copy : copies_) DeleteFileA(copy.c_str());
    if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
}

ToolRun QxregTool::Run(const std::vector<std::string>& arguments, DWORD timeoutMilliseconds) {
    qxreg::ProcessOutcome outcome =
        qxreg::RunProcess(qxreg::JoinCommandLine(BinFile("qxreg.exe"), arguments), timeoutMilliseconds);
    // ASSERT cannot be used in a function that returns a value, so the run is returned even after
    // these fail.
    EXPECT_TRUE(outcome.started) << "CreateProcess failed: " << outcome.startError;
    EXPECT_FALSE(outcome.timedOut) << "qxreg.exe did not finish in time";
    return ToolRun{outcome.exitCode, outcome.out, outcome.err};
}

}  // namespace qxregtest
