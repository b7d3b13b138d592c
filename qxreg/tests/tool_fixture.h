// Runs qxreg.exe as a child process against a registry of the test's own: a
// scratch key under HKEY_CURRENT_USER that the tool redirects its
// HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS to (QXREG_SANDBOX),
// removed again afterwards. Each test has its own key, so tests run in
// parallel, and what qxreg check watches as the machine's hives is the
// test's alone.
#pragma once

#include <windows.h>

#include "testing/registry_layout_literals.h"
#include "testing/scratch/scratch_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qxregtest {

struct ToolRun {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// How text output names the registry view this tree's qxreg reads unless
// told otherwise, " (32-bit view)" or " (64-bit view)", and the same as
// --json gives it, "32" or "64".
extern const std::string kViewNote;
extern const std::string kViewBits;

// Prints what a run gave, for assertion messages.
std::ostream& operator<<(std::ostream& stream, const ToolRun& run);

class QxregTool : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // qxreg.exe with these arguments; fails the test if it does not start or
    // outlasts the time limit.
    ToolRun Run(const std::vector<std::string>& arguments, DWORD timeoutMilliseconds = 120000);

    // The real keys the tool sees as the hives.
    HKEY machine() const { return hives_.machine.get(); }
    HKEY user() const { return hives_.user.get(); }
    HKEY users() const { return users_.get(); }
    // The one it sees as HKEY_LOCAL_MACHINE, below the real HKEY_CURRENT_USER.
    const std::string& machinePath() const { return hives_.machinePath; }

    // A component key with a friendly name and, unless empty, a "File";
    // entered in `category` when one is given. Gives its identifier text.
    std::string AddComponent(const std::string& name, const std::string& file, const char* category = nullptr);
    // An effect in "CATEGORY_Effect"; a framework filter when className is given.
    std::string AddEffect(const std::string& name, const char* className = nullptr, const std::string& file = "",
                          std::string id = std::string());

    // A file in the folder of the test and tool executables (build/bin).
    static std::string BinFile(const std::string& name);

private:
    std::optional<qxtest::ScratchRegistry> scratch_;
    qxtest::ScratchRegistry::Hives hives_;
    qx::UniqueHKey users_;
};

// Files of build/bin copied into a new folder of their own in the temporary
// folder, as a module installed somewhere else lies; removed with it.
class CopiedModules {
public:
    explicit CopiedModules(const std::vector<std::string>& names);
    ~CopiedModules();
    CopiedModules(const CopiedModules&) = delete;
    CopiedModules& operator=(const CopiedModules&) = delete;

    bool ok() const { return ok_; }
    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "\\" + name; }

private:
    std::string folder_;
    std::vector<std::string> copies_;
    bool ok_ = false;
};

// Sets the DACL of root\path from an SDDL text ("D:(A;;KA;;;WD)" gives all
// access back).
void SetKeyAccess(HKEY root, const std::string& path, const char* sddl);

// The registry layout, as the tests arrange it by hand.
using qxtest::CategoryEntry;
using qxtest::ComponentKey;
using qxtest::kCategoryRoot;
using qxtest::kComponentRoot;
using qxtest::kEffectCategory;
using qxtest::kVendorKey;

}  // namespace qxregtest
