// A 32-bit and a 64-bit build of one effect module, with one class
// identifier, registered side by side in a win64 prefix: each registration
// lands in its own architecture's view of HKEY_LOCAL_MACHINE\SOFTWARE, each
// host lists and makes only its own architecture's effect, and removing one
// leaves the other. Everything runs as an installer and a customer's host
// would: qxreg regserver / unregserver of each build installs and removes,
// the sample host of each build lists the effects and makes their filters.
// It is the machine's real registry, where the platform keeps the views; the
// test reads each view through its flag.
#include "qxreg/output/json_document.h"
#include "qxreg/worker/child_process.h"
#include "qxreg/worker/command_line.h"
#include "testing/child_program.h"
#include "testing/planted_module.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The class identifier both builds of qxtest_view_effect.dll register.
const std::string kViewEffect = "{4F6B2D18-93A7-4C5E-B1D0-6E8F2A7C3B95}";

struct Build {
    const char* what;
    std::string bin;  // its folder of programs and modules
    REGSAM view;      // the view its processes see
    std::string bits;  // "32" or "64", as its module names itself
    std::string module() const { return bin + "\\qxtest_view_effect.dll"; }
};

// The 32-bit tree's folder, given to this build as a path of the host.
std::string PeerFolder() {
    std::string folder = "Z:" + std::string(QX_PEER_BIN_DIR);
    for (char& c : folder)
        if (c == '/') c = '\\';
    return folder;
}

qxreg::ProcessOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    qxreg::ProcessOutcome outcome = qxreg::RunProcess(qxreg::JoinCommandLine(program, arguments), 120000);
    EXPECT_TRUE(outcome.started) << program << ": CreateProcess failed with " << outcome.startError;
    EXPECT_FALSE(outcome.timedOut) << program << " did not end in time";
    return outcome;
}

// What a run gave, for assertion messages.
std::string Shown(const qxreg::ProcessOutcome& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

// A value of the view effect's component key as `view` shows it.
std::optional<std::string> ReadInView(REGSAM view, const char* name) {
    qx::UniqueHKey root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot.c_str(), 0, KEY_READ | view, root.put()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return qxtest::ReadString(root.get(), kViewEffect, name);
}

void WriteInView(REGSAM view, const char* name, const std::string& text) {
    qx::UniqueHKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (qxtest::kComponentRoot + "\\" + kViewEffect).c_str(), 0,
                            KEY_SET_VALUE | view, key.put()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
}

bool CategoryEntryInView(REGSAM view) {
    qx::UniqueHKey root;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot.c_str(), 0, KEY_READ | view, root.put()) ==
               ERROR_SUCCESS &&
           qxtest::KeyExists(root.get(), "Category\\" + std::string(qxtest::kEffectCategory) + "\\" + kViewEffect);
}

// What remains of an earlier run that ended half-way, in either view.
void RemoveInView(REGSAM view) {
    qx::UniqueHKey root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, qxtest::kComponentRoot.c_str(), 0, KEY_ALL_ACCESS | view, root.put()) !=
        ERROR_SUCCESS)
        return;
    RegDeleteTreeA(root.get(), kViewEffect.c_str());
    RegDeleteTreeA(root.get(), ("Category\\" + std::string(qxtest::kEffectCategory) + "\\" + kViewEffect).c_str());
}

class RegistryViews : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Build& build : builds_) RemoveInView(build.view);
    }
    void TearDown() override {
        for (const Build& build : builds_) RemoveInView(build.view);
    }

    // The sample host's lines for the view effect: what it listed and made.
    // Without that effect its view may have no effect at all, and then no
    // category either, which the host reports with exit code 1.
    static std::vector<std::string> HostLines(const Build& build, bool expectEffect) {
        qxreg::ProcessOutcome run = RunProgram(build.bin + "\\SampleHost.exe", {});
        if (expectEffect || run.exitCode != 1)
            EXPECT_EQ(run.exitCode, 0u) << build.what << " host\n" << Shown(run);
        else
            EXPECT_NE(run.err.find("the effect category is missing"), std::string::npos) << Shown(run);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = run.out.substr(start, end - start);
            if (line.find(kViewEffect) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    static std::string Made(const Build& build) {
        return "View effect " + build.bits + "-bit " + kViewEffect + ": made filter CViewEffectFilter" + build.bits;
    }

    static void Install(const Build& build, const char* command) {
        qxreg::ProcessOutcome run = RunProgram(build.bin + "\\qxreg.exe", {command, build.module()});
        ASSERT_EQ(run.exitCode, 0u) << build.what << " qxreg " << command << "\n" << Shown(run);
    }

    static std::string Qxreg(const Build& build) { return build.bin + "\\qxreg.exe"; }

    // The codes and problems of doctor's findings about the view effect, in the view `bits`.
    static std::vector<std::string> DoctorOnViewEffect(const std::string& bits, std::string& problems) {
        qxreg::ProcessOutcome run = RunProgram(Qxreg(BuildOf(bits)), {"doctor", "--json"});
        const qxreg::JsonNode doctor = Document(run);
        std::vector<std::string> codes;
        problems.clear();
        if (!doctor.Member("findings")) return codes;
        for (const qxreg::JsonNode& finding : doctor.Member("findings")->items)
            if (finding.Member("component")->text == kViewEffect) {
                codes.push_back(finding.Member("code")->text);
                problems += finding.Member("problem")->text + "\n";
            }
        return codes;
    }
    static const Build& BuildOf(const std::string& bits);

    // A qxreg --json run's document; a failed test when it is none.
    static qxreg::JsonNode Document(const qxreg::ProcessOutcome& run) {
        qxreg::JsonNode root;
        std::string error;
        EXPECT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << Shown(run);
        return root;
    }

    static const Build builds_[2];
};

const Build RegistryViews::builds_[2] = {
    {"32-bit", PeerFolder(), KEY_WOW64_32KEY, "32"},
    {"64-bit", qxtest::TestFolder(), KEY_WOW64_64KEY, "64"},
};

const Build& RegistryViews::BuildOf(const std::string& bits) { return bits == "32" ? builds_[0] : builds_[1]; }

TEST_F(RegistryViews, EachArchitectureSeesOnlyItsOwnRegistrationAndKeepsItWhenTheOtherGoes) {
    for (int removedFirst : {0, 1}) {
        const Build& removed = builds_[removedFirst];
        const Build& kept = builds_[1 - removedFirst];
        SCOPED_TRACE(std::string("the ") + removed.what + " module removed first");
        for (const Build& build : builds_) Install(build, "regserver");

        // Each registration in its own view, naming its own module.
        for (const Build& build : builds_) {
            EXPECT_EQ(ReadInView(build.view, nullptr), "View effect " + build.bits + "-bit") << build.what;
            EXPECT_EQ(ReadInView(build.view, "Class Name"), "CViewEffectFilter" + build.bits) << build.what;
            std::optional<std::string> file = ReadInView(build.view, "File");
            ASSERT_TRUE(file) << build.what;
            EXPECT_EQ(_stricmp(file->c_str(), build.module().c_str()), 0) << build.what << ": " << *file;
            EXPECT_TRUE(CategoryEntryInView(build.view)) << build.what;
        }
        // Each host lists its own architecture's effect only and makes it
        // from its own module.
        for (const Build& build : builds_)
            EXPECT_EQ(HostLines(build, true), std::vector<std::string>{Made(build)}) << build.what << " host";

        Install(removed, "unregserver");
        EXPECT_EQ(ReadInView(removed.view, nullptr), std::nullopt) << removed.what;
        EXPECT_FALSE(CategoryEntryInView(removed.view)) << removed.what;
        EXPECT_EQ(ReadInView(kept.view, nullptr), "View effect " + kept.bits + "-bit") << kept.what;
        EXPECT_TRUE(CategoryEntryInView(kept.view)) << kept.what;
        EXPECT_EQ(HostLines(removed, false), std::vector<std::string>{}) << removed.what << " host";
        EXPECT_EQ(HostLines(kept, true), std::vector<std::string>{Made(kept)}) << kept.what << " host";

        Install(kept, "unregserver");
        for (const Build& build : builds_) EXPECT_EQ(ReadInView(build.view, nullptr), std::nullopt) << build.what;
    }
}

// Either architecture's qxreg reads either view when the other one is
// named (QXREG32, QXREG64), says which view it read, and without the other
// one says which to name; doctor in each view finds the module of the other
// architecture a record there names.
TEST_F(RegistryViews, QxregReadsEitherViewAndDoctorFindsAModuleOfTheOtherArchitecture) {
    for (const Build& build : builds_) Install(build, "regserver");
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG32", Qxreg(builds_[0]).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG64", Qxreg(builds_[1]).c_str()));
    for (const Build& tool : builds_) {
        for (const Build& view : builds_) {
            SCOPED_TRACE(std::string(tool.what) + " qxreg, --view " + view.bits);
            qxreg::ProcessOutcome run = RunProgram(Qxreg(tool), {"show", kViewEffect, "--view", view.bits});
            EXPECT_EQ(run.exitCode, 0u) << Shown(run);
            const std::size_t field = run.out.find("\n  Registry view ");
            ASSERT_NE(field, std::string::npos) << Shown(run);
            const std::string line = run.out.substr(field + 1, run.out.find('\n', field + 1) - field - 1);
            EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), view.bits + "-bit") << line;
            EXPECT_NE(run.out.find("View effect " + view.bits + "-bit"), std::string::npos) << Shown(run);
            EXPECT_EQ(run.out.find(view.bits == "32" ? "View effect 64-bit" : "View effect 32-bit"), std::string::npos)
                << Shown(run);

            run = RunProgram(Qxreg(tool), {"list", qxtest::kEffectCategory, "--json", "--view", view.bits});
            EXPECT_EQ(run.exitCode, 0u) << Shown(run);
            const qxreg::JsonNode list = Document(run);
            const qxreg::JsonNode* shown = list.Member("view");
            ASSERT_NE(shown, nullptr) << Shown(run);
            EXPECT_EQ(shown->text, view.bits);
            std::vector<std::string> names;
            for (const qxreg::JsonNode& component : list.Member("components")->items)
                if (component.Member("class_id")->text == kViewEffect)
                    names.push_back(component.Member("friendly_name")->text);
            EXPECT_EQ(names, std::vector<std::string>{"View effect " + view.bits + "-bit"}) << Shown(run);
        }
    }

    // check runs each module in a worker of its own architecture, whichever
    // qxreg is asked.
    for (const Build& tool : builds_) {
        for (const Build& module : builds_) {
            SCOPED_TRACE(std::string(tool.what) + " qxreg checks the " + module.what + " module");
            qxreg::ProcessOutcome check = RunProgram(Qxreg(tool), {"check", module.module(), "--json"});
            EXPECT_EQ(check.exitCode, 0u) << Shown(check);
            const qxreg::JsonNode document = Document(check);
            ASSERT_NE(document.Member("view"), nullptr) << Shown(check);
            EXPECT_EQ(document.Member("view")->text, module.bits);
        }
    }

    // register takes a module into its architecture's view only.
    qxreg::ProcessOutcome run =
        RunProgram(Qxreg(builds_[1]), {"register", builds_[0].module(), "--clsid", kViewEffect, "--name", "Registered"});
    EXPECT_EQ(run.exitCode, 1u) << Shown(run);
    EXPECT_NE(run.err.find("is a 32-bit DLL, which the 64-bit hosts that read the 64-bit view cannot load; register it "
                           "in the 32-bit view (--view 32)"),
              std::string::npos)
        << Shown(run);
    run = RunProgram(Qxreg(builds_[1]),
                     {"register", builds_[0].module(), "--clsid", kViewEffect, "--name", "Registered", "--view", "32"});
    EXPECT_EQ(run.exitCode, 0u) << Shown(run);
    EXPECT_NE(run.out.find("(32-bit view)"), std::string::npos) << Shown(run);
    EXPECT_EQ(ReadInView(builds_[0].view, nullptr), "Registered");
    EXPECT_EQ(ReadInView(builds_[1].view, nullptr), "View effect 64-bit");

    // Each view's record pointed at the other architecture's module.
    WriteInView(builds_[0].view, "File", builds_[1].module());
    WriteInView(builds_[1].view, "File", builds_[0].module());
    for (const Build& view : builds_) {
        SCOPED_TRACE("doctor --view " + view.bits);
        const Build& other = &view == &builds_[0] ? builds_[1] : builds_[0];
        run = RunProgram(Qxreg(builds_[1]), {"doctor", "--json", "--view", view.bits});
        EXPECT_EQ(run.exitCode, 1u) << Shown(run);
        const qxreg::JsonNode doctor = Document(run);
        ASSERT_NE(doctor.Member("view"), nullptr) << Shown(run);
        EXPECT_EQ(doctor.Member("view")->text, view.bits);
        std::vector<std::string> codes;
        std::string problems;
        for (const qxreg::JsonNode& finding : doctor.Member("findings")->items)
            if (finding.Member("component")->text == kViewEffect) {
                codes.push_back(finding.Member("code")->text);
                problems += finding.Member("problem")->text + "\n";
            }
        EXPECT_EQ(codes, std::vector<std::string>{"architecture-mismatch"}) << Shown(run);
        EXPECT_NE(problems.find("is a " + other.bits + "-bit DLL, registered in the " + view.bits + "-bit view"),
                  std::string::npos)
            << problems;

        // Making it says why, from a worker of the view's architecture.
        run = RunProgram(Qxreg(builds_[1]), {"effects", "--create", "--json", "--view", view.bits});
        EXPECT_EQ(run.exitCode, 1u) << Shown(run);
        const qxreg::JsonNode effects = Document(run);
        std::string creation;
        for (const qxreg::JsonNode& effect : effects.Member("effects")->items)
            if (effect.Member("class_id")->text == kViewEffect) creation = effect.Member("creation")->text;
        EXPECT_NE(creation.find("is a " + other.bits + "-bit DLL, which a " + view.bits + "-bit host cannot load"),
                  std::string::npos)
            << Shown(run);
    }

    // Without the other architecture's qxreg: which one to name.
    SetEnvironmentVariableA("QXREG32", nullptr);
    SetEnvironmentVariableA("QXREG64", nullptr);
    for (const Build& tool : builds_) {
        const Build& other = &tool == &builds_[0] ? builds_[1] : builds_[0];
        SCOPED_TRACE(std::string(tool.what) + " qxreg alone");
        run = RunProgram(Qxreg(tool), {"list", "--view", other.bits});
        EXPECT_EQ(run.exitCode, 6u) << Shown(run);
        EXPECT_NE(run.err.find("set QXREG" + other.bits + " to the path of the " + other.bits + "-bit qxreg.exe"),
                  std::string::npos)
            << Shown(run);
        // A module of the other architecture goes to the other qxreg too.
        run = RunProgram(Qxreg(tool), {"regserver", other.module()});
        EXPECT_EQ(run.exitCode, 6u) << Shown(run);
        EXPECT_NE(run.err.find("QXREG" + other.bits), std::string::npos) << Shown(run);
    }
}

// A filter pack installed in the system folder of each architecture under
// one file name: C:\windows\system32 for the 64-bit build and SysWOW64 for
// the 32-bit one. A 32-bit process asked for system32 is given SysWOW64, so
// the 32-bit regserver of "C:\windows\system32\NAME" loads the 32-bit copy
// and records that path; the 32-bit view's doctor checks the copy its hosts
// load (no architecture-mismatch for the 64-bit file the path names) and
// reports the record as file-redirected until it names SysWOW64 itself.
TEST_F(RegistryViews, ASystemFolderPathIsCheckedAsTheViewsProcessesReadIt) {
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::string name = qxtest::PlantedModule::UniqueName("qxtest_view_pack");
    const std::string system32 = std::string(windows, length) + "\\system32\\" + name;
    const std::string syswow64 = std::string(windows, length) + "\\syswow64\\" + name;
    qxtest::PlantedModule pack64(qxtest::PlantedModule::kSystemFolder, "qxtest_view_effect.dll", name);
    ASSERT_TRUE(pack64.planted());
    ASSERT_EQ(_stricmp(pack64.path().c_str(), system32.c_str()), 0) << pack64.path();
    ASSERT_TRUE(CopyFileA(builds_[0].module().c_str(), syswow64.c_str(), TRUE)) << syswow64;
    struct Removed {
        std::string path;
        ~Removed() { DeleteFileA(path.c_str()); }
    } removed{syswow64};

    for (const Build& build : builds_) {
        qxreg::ProcessOutcome run = RunProgram(Qxreg(build), {"regserver", system32});
        ASSERT_EQ(run.exitCode, 0u) << build.what << "\n" << Shown(run);
    }
    // Each view's record names system32; each view's host makes its own.
    for (const Build& build : builds_) {
        std::optional<std::string> file = ReadInView(build.view, "File");
        ASSERT_TRUE(file) << build.what;
        EXPECT_EQ(_stricmp(file->c_str(), system32.c_str()), 0) << build.what << ": " << *file;
        EXPECT_EQ(HostLines(build, true), std::vector<std::string>{Made(build)}) << build.what << " host";
    }

    std::string problems;
    const std::vector<std::string> codes64 = DoctorOnViewEffect("64", problems);
    for (const char* code : {"file-redirected", "architecture-mismatch", "module-not-found"})
        EXPECT_EQ(std::count(codes64.begin(), codes64.end(), code), 0) << code << " in the 64-bit view\n" << problems;
    std::vector<std::string> codes32 = DoctorOnViewEffect("32", problems);
    EXPECT_EQ(std::count(codes32.begin(), codes32.end(), "file-redirected"), 1) << problems;
    EXPECT_EQ(std::count(codes32.begin(), codes32.end(), "architecture-mismatch"), 0) << problems;
    EXPECT_NE(problems.find("its \"File\" is \"" + *ReadInView(KEY_WOW64_32KEY, "File") +
                            "\", which 32-bit processes read as \""),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find(name), std::string::npos) << problems;
    qxreg::ProcessOutcome show = RunProgram(Qxreg(builds_[0]), {"show", kViewEffect});
    EXPECT_NE(show.out.find("(the system redirects \""), std::string::npos) << Shown(show);
    EXPECT_NE(show.out.find(syswow64.substr(syswow64.find('\\'))), std::string::npos) << Shown(show);

    // The remedy: registered by the path its hosts load it from.
    qxreg::ProcessOutcome run = RunProgram(Qxreg(builds_[0]), {"regserver", syswow64});
    ASSERT_EQ(run.exitCode, 0u) << Shown(run);
    codes32 = DoctorOnViewEffect("32", problems);
    EXPECT_EQ(std::count(codes32.begin(), codes32.end(), "file-redirected"), 0) << problems;
    EXPECT_EQ(HostLines(builds_[0], true), std::vector<std::string>{Made(builds_[0])});
}

}  // namespace
