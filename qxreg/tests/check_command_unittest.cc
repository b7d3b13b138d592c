// qxreg check: well-made modules pass, each broken one fails with the
// finding that names its fault, and none of them touches the registry the
// tool was given.
#include "qxreg/output/json_document.h"
#include "qxreg/registry/module_path.h"
#include "qxreg/tests/tool_fixture.h"
#include "registry/module_location.h"
#include "testing/native_keys.h"
#include "testing/planted_module.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <set>

namespace qxregtest {
namespace {

using qxtest::KeyExists;
using qxtest::WriteString;

class QxregCheck : public QxregTool {
protected:
    // The tool's own hives hold nothing of any check once it has ended.
    void ExpectRegistryUntouched(const ToolRun& run) {
        EXPECT_FALSE(KeyExists(machine(), kVendorKey)) << run;
        EXPECT_FALSE(KeyExists(machine(), "SOFTWARE\\Classes\\CLSID\\{3C5E8A10-7B2D-4E6F-9A41-D2C3B4A59687}")) << run;
        EXPECT_FALSE(KeyExists(user(), kVendorKey)) << run;
        EXPECT_FALSE(KeyExists(user(), "SOFTWARE\\qxreg check")) << "the scratch registry is removed\n" << run;
    }

    struct JsonCheck {
        std::multiset<std::string> codes;
        std::string text;  // every problem and remedy, for looking into
        bool completed = false;
    };
    JsonCheck ParseCheck(const ToolRun& run) {
        JsonCheck result;
        qxreg::JsonNode root;
        std::string error;
        EXPECT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << run;
        if (root.kind != qxreg::JsonNode::kObject) return result;
        EXPECT_EQ(root.Member("command")->text, "check");
        if (schema_.empty()) schema_ = Run({"help", "json"}).out;
        for (const qxreg::JsonNode& finding : root.Member("findings")->items) {
            const std::string& code = finding.Member("code")->text;
            EXPECT_TRUE(schema_.find(" " + code + ",") != std::string::npos ||
                        schema_.find(" " + code + ".") != std::string::npos)
                << code << " is not in qxreg help json";
            result.codes.insert(code);
            result.text += finding.Member("problem")->text + "\n  " + finding.Member("remedy")->text + "\n";
        }
        EXPECT_EQ(root.Member("summary")->Member("problems")->text, std::to_string(result.codes.size()));
        result.completed = root.Member("summary")->Member("completed")->boolean;
        return result;
    }

private:
    std::string schema_;
};

TEST_F(QxregCheck, WellMadeModulesPass) {
    // The COM-made one writes its InprocServer32 under HKEY_CLASSES_ROOT, which
    // the check reads back in its scratch registry: were the hive not
    // redirected there, it would find no server and say so.
    for (const char* module :
         {"SampleGainFilter.dll", "SampleEchoFilter.dll", "qxreg_check_counted.dll", "qxreg_check_com.dll"}) {
        SCOPED_TRACE(module);
        ToolRun run = Run({"check", BinFile(module)});
        EXPECT_EQ(run.exitCode, 0u) << run;
        EXPECT_EQ(run.out.rfind("Checking " + BinFile(module) + " as " + kViewBits + "-bit hosts load it\n", 0), 0u)
            << run;
        EXPECT_NE(run.out.find("No problems found"), std::string::npos) << run;
        EXPECT_TRUE(run.out.find(": made framework filter C") != std::string::npos ||
                    run.out.find(": made a DirectShow filter through the module's class factory") != std::string::npos)
            << run;
        EXPECT_NE(run.out.find("DllUnregisterServer removed everything DllRegisterServer wrote, and changed nothing else"),
                  std::string::npos) << run;
        EXPECT_NE(run.out.find("\nWatched HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS while the module ran: no "
                               "change.\nNo problems found"),
                  std::string::npos)
            << run;
        ExpectRegistryUntouched(run);
    }
    // The counted one was recognised as such, not merely let through.
    ToolRun counted = Run({"check", BinFile("qxreg_check_counted.dll")});
    EXPECT_NE(counted.out.find("a counted registration"), std::string::npos) << counted;
}

TEST_F(QxregCheck, BrokenModulesFailWithTheFindingOfTheirFault) {
    const struct {
        const char* module;
        const char* code;
        const char* saying;  // in a problem or remedy
    } cases[] = {
        {"qxreg_check_leaves_keys.dll", "left-behind",
         "Category\\CATEGORY_Effect\\{3C5E8A10-7B2D-4E6F-9A41-D2C3B4A59687}"},
        // Written at unregistration, so the snapshot taken then holds it.
        {"qxreg_check_leaves_named_key.dll", "left-behind", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Gr\u00f6\u00dfe"},
        {"qxreg_check_takes_too_much.dll", "removal-changed-other",
         "removed HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Another Product"},
        {"qxreg_check_wrong_file.dll", "file-wrong", "qxreg.exe"},
        {"qxreg_check_unknown_class.dll", "framework-class-unknown", "\"Class Name\" is \"CNoSuchFilter\""},
        {"qxreg_check_pinning.dll", "module-stays-loaded", "still loaded after every object made was released"},
        {"qxreg_check_throwing.dll", "effect-constructor-threw", "the filter's device is missing"},
#ifdef _WIN64
        // No decoration on x64: the plain entry point is found and runs.
        {"qxreg_decorated.dll", "nothing-registered", "DllRegisterServer returned 0 but wrote nothing"},
#else
        {"qxreg_decorated.dll", "entry-point-decorated", "-Wl,--kill-at"},
#endif
        {"qxreg_check_counted_twice.dll", "count-unbalanced", "\"RefCount\" at 2"},
        {"qxreg_check_com_leaking.dll", "cannot-unload-now", "DllCanUnloadNow returned 0x00000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        ToolRun run = Run({"check", BinFile(c.module), "--json"});
        EXPECT_EQ(run.exitCode, 1u) << run;
        JsonCheck check = ParseCheck(run);
        EXPECT_GE(check.codes.count(c.code), 1u) << run;
        EXPECT_NE(check.text.find(c.saying), std::string::npos) << run;
        ExpectRegistryUntouched(run);
    }
}

TEST_F(QxregCheck, EachFaultIsFoundAloneInAModuleThatIsOtherwiseRight) {
    // What one fault brings along, and no more: the throwing module is
    // registered and removed cleanly; the one with the wrong "File" is made,
    // as the effect manager finds its class in the loaded module.
    ToolRun throwing = Run({"check", BinFile("qxreg_check_throwing.dll"), "--json"});
    EXPECT_EQ(ParseCheck(throwing).codes, std::multiset<std::string>{"effect-constructor-threw"}) << throwing;
    ToolRun leaves = Run({"check", BinFile("qxreg_check_leaves_keys.dll"), "--json"});
    EXPECT_EQ(ParseCheck(leaves).codes, std::multiset<std::string>{"left-behind"}) << leaves;
}

// A plain registration whose "File" is the module's bare file name: which
// file that is, is for each host's folder to decide, and the finding says
// so rather than naming the check's own folder, which no host shares. One
// rooted in the current drive names no file at all.
TEST_F(QxregCheck, ARelativeFileIsLeftToTheHostsFolderNotTheChecksOwn) {
    const struct {
        const char* module;
        const char* saying;
    } cases[] = {
        {"qxreg_check_bare_file.dll",
         "its \"File\" is \"qxreg_check_bare_file.dll\", not a full path: which file it names is up to each host's "
         "folder (the effect manager looks for a bare name beside the host executable, then in the system folder)"},
        {"qxreg_check_rooted_file.dll",
         "its \"File\" is \"\\qxreg_check_rooted_file.dll\", which the library loads nothing for: it leans on the "
         "current drive or folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        ToolRun run = Run({"check", BinFile(c.module), "--json"});
        EXPECT_EQ(run.exitCode, 1u) << run;
        JsonCheck check = ParseCheck(run);
        EXPECT_EQ(check.codes.count("file-wrong"), 1u) << run;
        EXPECT_NE(check.text.find(c.saying), std::string::npos) << run;
        EXPECT_EQ(run.out.find("qxreg worker"), std::string::npos) << "the check's own folder is named\n" << run;
    }
}

TEST_F(QxregCheck, AModuleThatCrashesOrHangsCostsTheCheckNotTheTool) {
    const struct {
        const char* module;
        const char* loadFault;  // QXREG_TEST_LOAD_FAULT
        const char* code;
        const char* saying;
    } cases[] = {
        {"qxreg_check_crashing.dll", "", "check-crashed",
         "creating the effect {3C5E8A10-7B2D-4E6F-9A41-D2C3B4A59687} \"Checked Effect\" crashed (access violation"},
        {"qxreg_misbehaving_load.dll", "hang", "check-hung", "loading the module hung (no answer within 2 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", c.loadFault));
        ToolRun run = Run({"check", BinFile(c.module), "--json", "--timeout", "2"});
        SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", nullptr);
        EXPECT_EQ(run.exitCode, 1u) << run;
        JsonCheck check = ParseCheck(run);
        EXPECT_EQ(check.codes, std::multiset<std::string>{c.code}) << run;
        EXPECT_NE(check.text.find(c.saying), std::string::npos) << run;
        EXPECT_FALSE(check.completed) << run;
        // The worker did not get to remove its scratch registry; the tool did.
        ExpectRegistryUntouched(run);
    }
}

TEST_F(QxregCheck, TheMachinesRecordsAreNeitherReadNorChanged) {
    // A record of the same effect already on the machine: the check neither
    // sees it (it would make the second registration look like a change)
    // nor removes it.
    const std::string id = "{3C5E8A10-7B2D-4E6F-9A41-D2C3B4A59687}";
    AddEffect("Installed Before", "CCheckedFilter", "Z:\\elsewhere\\checked.dll", id);
    ToolRun run = Run({"check", BinFile("qxreg_check_counted.dll")});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_TRUE(KeyExists(machine(), ComponentKey(id))) << run;
    EXPECT_EQ(qxtest::ReadString(machine(), ComponentKey(id), "File").value_or(""), "Z:\\elsewhere\\checked.dll") << run;
}

TEST_F(QxregCheck, WhatAModuleChangesPastTheScratchRegistryIsFound) {
    // The ways past the worker's redirection, each into what the tool sees as
    // the machine's hives: a native call on the full path, HKEY_USERS, a
    // program it starts, a native delete of another product's value.
    WriteString(machine(), "SOFTWARE\\Lorvane\\Bystander", "Kept", "yes");
    const std::wstring native = qxtest::NativeKeyName(machine());
    ASSERT_FALSE(native.empty());
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_MACHINE_NATIVE", std::string(native.begin(), native.end()).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_MACHINE_PATH", ("HKCU\\" + machinePath()).c_str()));
    const struct {
        const char* module;
        const char* key;  // named by the finding
    } cases[] = {
        {"qxreg_check_escapes_native_key.dll", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Escaped"},
        {"qxreg_check_escapes_users_key.dll", "HKEY_USERS\\.DEFAULT\\Software\\Lorvane Escaped"},
        {"qxreg_check_escapes_child_process.dll", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Escaped"},
        {"qxreg_check_escapes_native_delete.dll", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lorvane\\Bystander"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        ToolRun run = Run({"check", BinFile(c.module), "--json"});
        EXPECT_EQ(run.exitCode, 1u) << run;
        JsonCheck check = ParseCheck(run);
        EXPECT_EQ(check.codes, std::multiset<std::string>{"changed-real-registry"}) << run;
        EXPECT_NE(check.text.find(std::string(": ") + c.key + " was written"), std::string::npos) << run;
        EXPECT_NE(run.out.find("\"watched\": [\"HKEY_LOCAL_MACHINE\", \"HKEY_CURRENT_USER\", \"HKEY_USERS\"]"),
                  std::string::npos)
            << run;
        // The change it reports is there.
        RegDeleteTreeA(machine(), "SOFTWARE\\Lorvane\\Escaped");
        RegDeleteTreeA(users(), ".DEFAULT");
    }
    EXPECT_FALSE(qxtest::ReadString(machine(), "SOFTWARE\\Lorvane\\Bystander", "Kept")) << "deleted past the redirection";
    // In words, the summary says what was watched and that it changed.
    ToolRun run = Run({"check", BinFile("qxreg_check_escapes_users_key.dll")});
    EXPECT_NE(run.out.find("\nWatched HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_USERS while the module ran: 1 key "
                           "changed, found above.\n1 problem found.\n"),
              std::string::npos)
        << run;
    EXPECT_TRUE(KeyExists(users(), ".DEFAULT\\Software\\Lorvane Escaped")) << run;
    SetEnvironmentVariableA("QXREG_TEST_MACHINE_NATIVE", nullptr);
    SetEnvironmentVariableA("QXREG_TEST_MACHINE_PATH", nullptr);
}

// What a module needs beside it to load in a host: the library, the
// framework and the compiler's runtime.
const std::vector<std::string> kModuleDlls = {"EffectManager.dll", "VemCore.vem",     "VemGrph.vem",
                                              QX_LIBGCC_DLL,       "libstdc++-6.dll", "libwinpthread-1.dll"};

TEST_F(QxregCheck, AModuleIsLoadedAsAHostLoadsIt) {
    // Installed alone, its imports lie only in qxreg's folder and on PATH
    // (which WINEPATH fills); installed with them, it passes.
    std::vector<std::string> installed = kModuleDlls;
    installed.push_back("qxreg_check_counted.dll");
    CopiedModules alone({"qxreg_check_counted.dll"}), whole(installed);
    ASSERT_TRUE(alone.ok() && whole.ok());

    ToolRun run = Run({"check", alone.path("qxreg_check_counted.dll"), "--json"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    JsonCheck check = ParseCheck(run);
    // One finding for each, and for nothing else: its load in the worker
    // succeeds on the worker's own copies.
    const std::vector<std::string> eachOnce(kModuleDlls.size(), "import-not-found");
    EXPECT_EQ(check.codes, std::multiset<std::string>(eachOnce.begin(), eachOnce.end())) << run;
    for (const std::string& dll : kModuleDlls) EXPECT_NE(check.text.find("it imports " + dll), std::string::npos) << run;
    EXPECT_NE(check.text.find("only qxreg's own folder (" + qxreg::HostFolder() + ") and PATH ("), std::string::npos)
        << run;
    ExpectRegistryUntouched(run);

    run = Run({"check", whole.path("qxreg_check_counted.dll")});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("every DLL it imports is beside it or in the system folder"), std::string::npos) << run;
    // A counted registration names the module by its bare name: made as a host beside it makes it.
    EXPECT_NE(run.out.find(": made framework filter C"), std::string::npos) << run;
}

TEST_F(QxregCheck, WhatOnlyPathTheCurrentFolderOrQxregsFolderHoldsIsMissingForAHost) {
    using qxtest::PlantedModule;
    const struct {
        PlantedModule::Where where;
        const char* place;  // as the finding names it
    } cases[] = {
        {PlantedModule::kOnPath, "PATH ("},
        {PlantedModule::kCurrentFolder, "the current folder ("},
        {PlantedModule::kHostFolder, "qxreg's own folder ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // Loaded by name at run time: the worker searches where a host does,
        // so what only these places hold is not found.
        PlantedModule helper(c.where, "apart\\qxtest_dependency.dll", PlantedModule::UniqueName("qxreg_runtime_dll"));
        ASSERT_TRUE(helper.planted());
        ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_RUNTIME_DLL", qx::FileNameOf(helper.path().c_str())));
        ToolRun run = Run({"check", BinFile("qxreg_check_loads_at_run_time.dll"), "--json"});
        SetEnvironmentVariableA("QXREG_TEST_RUNTIME_DLL", nullptr);
        JsonCheck check = ParseCheck(run);
        EXPECT_EQ(check.codes, std::multiset<std::string>{"register-failed"}) << run;
        EXPECT_NE(check.text.find("DllRegisterServer returned QXINTRFC_LOAD_LIBRARY_FAILED (1)"), std::string::npos)
            << run;

        // Imported: told from the files, with the place that holds it. (Not
        // planted in qxreg's folder under its own name, where it would stand
        // in for the dependency other tests need missing; the library there
        // is such an import, above.)
        if (c.where == PlantedModule::kHostFolder) continue;
        PlantedModule dependency(c.where, "apart\\qxtest_dependency.dll", "qxtest_dependency.dll");
        ASSERT_TRUE(dependency.planted());
        run = Run({"check", BinFile("qx_dependent_module.dll"), "--json"});
        check = ParseCheck(run);
        // One finding for the cause: the load that fails for it says no more.
        EXPECT_EQ(check.codes, std::multiset<std::string>{"import-not-found"}) << run;
        EXPECT_NE(check.text.find("it imports qxtest_dependency.dll"), std::string::npos) << run;
        EXPECT_NE(check.text.find(std::string("only ") + c.place), std::string::npos) << run;
    }
}

TEST_F(QxregCheck, AMissingModuleIsAFailureNotAFinding) {
    ToolRun run = Run({"check", "Z:\\no\\such\\module.dll"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find("no module \"Z:\\no\\such\\module.dll\""), std::string::npos) << run;
    EXPECT_EQ(Run({"check"}).exitCode, 2u);
}

}  // namespace
}  // namespace qxregtest
