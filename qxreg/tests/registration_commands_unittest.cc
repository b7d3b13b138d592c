// register, unregister, regserver and unregserver, seen in the registry the
// tool was pointed at.
#include "qxreg/output/result_names.h"
#include "qxreg/tests/modules/test_class_ids.h"
#include "qxreg/tests/tool_fixture.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::ReadDword;
using qxtest::ReadString;

// GoogleTest builds a new fixture object for each test, so id_ is a fresh GUID every time and a
// record left under another test's id cannot be met. Nothing is registered in advance: a test that
// needs a record makes it by running the tool.
class QxregRegistration : public QxregTool {
protected:
    const std::string id_ = GuidText(qxtest::NewGuid());
    const std::string module_ = BinFile("qxreg_component.dll");
};

TEST_F(QxregRegistration, PlainRegistrationAndRemoval) {
    ToolRun run = Run({"register", module_, "--clsid", id_, "--name", "Echo Effect", "--category", "CATEGORY_Effect"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("Registered " + id_ + " \"Echo Effect\" in category CATEGORY_Effect" + kViewNote + "."), std::string::npos)
        << run;
    EXPECT_EQ(ReadString(machine(), ComponentKey(id_), nullptr), "Echo Effect");
    auto file = ReadString(machine(), ComponentKey(id_), "File");
    ASSERT_TRUE(file);
    EXPECT_EQ(_stricmp(file->c_str(), module_.c_str()), 0) << *file;
    EXPECT_EQ(ReadString(machine(), CategoryEntry("CATEGORY_Effect", id_), nullptr), "Echo Effect");
    EXPECT_FALSE(KeyExists(user(), "SOFTWARE")) << "nothing goes to the user's hive";

    // One removal has to undo both writes of the registration, the component key and the category
    // entry. If either stayed, the vendor key above them would still exist and the check below
    // would fail.
    run = Run({"unregister", "--clsid", id_, "--category", "CATEGORY_Effect"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("Unregistered " + id_), std::string::npos) << run;
    EXPECT_FALSE(KeyExists(machine(), kVendorKey)) << "empty keys are pruned";

    // The record is gone by now. Removing it again is a success with its own wording, so a caller
    // can tell it from a real removal by the text but not by the exit code.
    run = Run({"unregister", "--clsid", id_});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("was not registered; nothing changed"), std::string::npos) << run;
}

// Follows the count through its life: two registrations store RefCount 2, the first removal writes
// 1 and keeps the key, the second takes the key away instead of storing 0.
TEST_F(QxregRegistration, CountedRegistrationNeedsAsManyRemovals) {
    for (int i = 0; i < 2; ++i) {
        ToolRun run = Run({"register", module_, "--clsid", id_, "--name", "Counted", "--counted"});
        ASSERT_EQ(run.exitCode, 0u) << run;
        EXPECT_NE(run.out.find("File: qxreg_component.dll\n"), std::string::npos) << "the bare file name\n" << run;
    }
    EXPECT_EQ(ReadDword(machine(), ComponentKey(id_), "RefCount"), 2u);

    ToolRun run = Run({"unregister", "--clsid", id_});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("Lowered the registration count"), std::string::npos) << run;
    EXPECT_EQ(ReadDword(machine(), ComponentKey(id_), "RefCount"), 1u);
    run = Run({"unregister", "--clsid", id_});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_FALSE(KeyExists(machine(), ComponentKey(id_)));
}

TEST_F(QxregRegistration, RefusalsOfTheLibraryAreShownByName) {
    // The refusal must leave nothing behind, not even a component key without its category, so the
    // vendor key itself is looked for.
    ToolRun run = Run({"register", module_, "--clsid", id_, "--name", "N", "--category", ""});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find("QXINTRFC_INVALID_ARGUMENT (12)"), std::string::npos) << run;
    EXPECT_FALSE(KeyExists(machine(), kVendorKey));

    // Registered without a category, so the removal below asks for an entry that does not exist.
    // The library fails with 13 because the component is there; an unknown component counts as a
    // success, as PlainRegistrationAndRemoval shows.
    ASSERT_EQ(Run({"register", module_, "--clsid", id_, "--name", "N"}).exitCode, 0u);
    run = Run({"unregister", "--clsid", id_, "--category", "CATEGORY_Effect"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_NE(run.err.find("QXINTRFC_REGISTRY_ERROR (13)"), std::string::npos) << run;
    EXPECT_TRUE(KeyExists(machine(), ComponentKey(id_))) << "a failed removal leaves the record";
}

TEST_F(QxregRegistration, RegisterDoesNotRunTheModule) {
    // Its initialisation fails, so only a load that runs no code succeeds.
    const std::string failing = BinFile("qxreg_failing_init.dll");
    ToolRun run = Run({"register", failing, "--clsid", id_, "--name", "Failing"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_TRUE(KeyExists(machine(), ComponentKey(id_)));

    // The same module serves as the counter-check: regserver has to run code in it, so its failing
    // initialisation now stops the load, with exit code 3 for that stage.
    run = Run({"regserver", failing});
    EXPECT_EQ(run.exitCode, 3u) << "the module does not load\n" << run;
    EXPECT_NE(run.err.find("cannot load module"), std::string::npos) << run;
}

TEST_F(QxregRegistration, RegserverCallsTheModulesOwnEntryPoints) {
    const std::string component = GuidText(kComponentModuleClassId);
    ToolRun run = Run({"regserver", module_});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("DllRegisterServer of "), std::string::npos) << run;
    EXPECT_NE(run.out.find("returned QXINTRFC_OK (0)"), std::string::npos) << run;
    EXPECT_EQ(ReadString(machine(), ComponentKey(component), nullptr), "Tool Test Component");
    EXPECT_TRUE(KeyExists(machine(), CategoryEntry("CATEGORY_ToolTest", component)));

    run = Run({"unregserver", module_});
    ASSERT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("DllUnregisterServer of "), std::string::npos) << run;
    EXPECT_FALSE(KeyExists(machine(), kVendorKey));
}

// One row of the failure table: a command line of two words, the exit code and one piece of text.
// A module that must show two pieces has two rows and is run twice.
struct EntryCase {
    const char* command;
    const char* module;
    DWORD exitCode;     // the stage that failed
    const char* shown;  // on stderr
};

// The exit code names the stage: 3 when the module does not load, 4 when the entry point is not
// found, 5 when it ran and refused. The rows go from the last stage back to the first.
TEST_F(QxregRegistration, RegserverFailuresSayWhatCameBackAndWhichStage) {
    const EntryCase cases[] = {
        // The product's own result code, and a COM server's HRESULT: the entry point refused.
        {"regserver", "qxreg_refusing.dll", 5, "DllRegisterServer of "},
        {"regserver", "qxreg_refusing.dll", 5, "returned QXINTRFC_ACCESS_DENIED (14)"},
        {"unregserver", "qxreg_refusing.dll", 5, "returned 0x80070005"},
        // The library's code carried in a failure HRESULT is decoded back to its name.
        {"regserver", "qxreg_refusing_hresult.dll", 5, "returned 0x8004020D (QXINTRFC_REGISTRY_ERROR, 13)"},
        // No entry point; one exported only under its decorated name gets the
        // linker fix (x64 has no decoration: see below).
        {"regserver", "", 4, "has no DllRegisterServer"},
#ifndef _WIN64
        {"regserver", "qxreg_decorated.dll", 4, "exports only the decorated name DllRegisterServer@0"},
        {"regserver", "qxreg_decorated.dll", 4, "-Wl,--kill-at"},
#endif
        // The module does not load.
        {"regserver", "no_such_module.dll", 3, "cannot load module"},
        {"unregserver", "qxreg_failing_init.dll", 3, "cannot load module"},
    };
    for (const EntryCase& entry : cases) {
        // An empty name stands for a system module with no registration entry points.
        const std::string module = *entry.module ? BinFile(entry.module) : "kernel32.dll";
        ToolRun run = Run({entry.command, module});
        EXPECT_EQ(run.exitCode, entry.exitCode) << entry.command << " " << entry.module << "\n" << run;
        EXPECT_NE(run.err.find(entry.shown), std::string::npos) << entry.shown << "\n" << run;
    }
#ifdef _WIN64
    // One calling convention, no decoration: the same plain dllexport exports
    // the plain names, and regserver finds and runs them.
    const std::pair<const char*, std::string> runs[] = {{"regserver", "DllRegisterServer of "},
                                                        {"unregserver", "DllUnregisterServer of "}};
    for (const auto& [command, shown] : runs) {
        ToolRun run = Run({command, BinFile("qxreg_decorated.dll")});
        EXPECT_EQ(run.exitCode, 0u) << command << "\n" << run;
        EXPECT_NE(run.out.find(shown), std::string::npos) << command << "\n" << run;
    }
#endif
}

// A carried code is 0x80040200 plus the library's number: 13 is 0xD, so QXINTRFC_REGISTRY_ERROR
// travels as 0x8004020D, and 14 as 0x8004020E. The rows without a code break that form: an offset
// of 0 would be success, 0x1D is 29, 0x0004020D lacks the failure bit, and 0x8007020D has facility
// 7 instead of 4.
TEST(QxregRegistrationResults, ThePlainCodeAndTheFailureHresultThatCarriesItReadAlike) {
    // carriesCode says whether value maps to a library code at all. The member code is compared
    // only when that is true; the other rows hold QXINTRFC_OK as a filler.
    const struct {
        HRESULT value;
        const char* shown;
        bool carriesCode;
        QXINTRFCRESULT code;
    } cases[] = {
        {0, "QXINTRFC_OK (0)", true, QXINTRFC_OK},
        {13, "QXINTRFC_REGISTRY_ERROR (13)", true, QXINTRFC_REGISTRY_ERROR},
        {static_cast<HRESULT>(0x8004020D), "0x8004020D (QXINTRFC_REGISTRY_ERROR, 13)", true, QXINTRFC_REGISTRY_ERROR},
        {static_cast<HRESULT>(0x8004020E), "0x8004020E (QXINTRFC_ACCESS_DENIED, 14)", true, QXINTRFC_ACCESS_DENIED},
        {static_cast<HRESULT>(0x80040201), "0x80040201 (QXINTRFC_LOAD_LIBRARY_FAILED, 1)", true,
         QXINTRFC_LOAD_LIBRARY_FAILED},
        // No code of the library: success carried as a failure, a value the
        // library never gives, another severity or facility, a plain HRESULT.
        {static_cast<HRESULT>(0x80040200), "0x80040200", false, QXINTRFC_OK},
        {static_cast<HRESULT>(0x80040209), "0x80040209", false, QXINTRFC_OK},
        {static_cast<HRESULT>(0x8004021D), "0x8004021D", false, QXINTRFC_OK},
        {static_cast<HRESULT>(0x0004020D), "0x0004020D", false, QXINTRFC_OK},
        {static_cast<HRESULT>(0x8007020D), "0x8007020D", false, QXINTRFC_OK},
        {E_ACCESSDENIED, "0x80070005", false, QXINTRFC_OK},
    };
    for (const auto& c : cases) {
        const std::string shown = qxreg::RegistrationResultName(c.value);
        // rfind with position 0 can match only at the start, so this tests a prefix: text may
        // follow the expected form without failing the row.
        EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
        // The plain form stays a name alone; only a carried code shows its HRESULT.
        if (c.value < 0 && !c.carriesCode) {
            EXPECT_EQ(shown.find("QXINTRFC_"), std::string::npos) << shown;
        }
        // Starts as a code that no row expects, so a function that returns true without setting it
        // is caught by the comparison below.
        QXINTRFCRESULT code = QXINTRFC_INI_FILE_ERROR;
        EXPECT_EQ(qxreg::RegistrationResultCode(c.value, code), c.carriesCode) << shown;
        if (c.carriesCode) {
            EXPECT_EQ(code, c.code) << shown;
        }
    }
}

TEST_F(QxregRegistration, RemovalsRunTwiceSucceed) {
    // An uninstall script that runs again: nothing registered is nothing to do.
    ASSERT_EQ(Run({"regserver", module_}).exitCode, 0u);
    ASSERT_EQ(Run({"unregserver", module_}).exitCode, 0u);
    // The first unregserver took the record away, so the entry point now has nothing to remove.
    // The tool turns that not-found answer into exit code 0 instead of the 5 it gives for other
    // refusals.
    ToolRun run = Run({"unregserver", module_});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("was not registered: no component names it; nothing changed"), std::string::npos) << run;
    // The same refusal carried in a failure HRESULT.
    run = Run({"unregserver", BinFile("qxreg_refusing_hresult.dll")});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("was not registered: no component names it; nothing changed (DllUnregisterServer of "),
              std::string::npos) << run;
    // 0x80040205 is 0x80040200 plus 5, the not-found code. The first closing bracket ends the
    // code's name, the second ends the remark opened before DllUnregisterServer.
    EXPECT_NE(run.out.find("returned 0x80040205 (QXINTRFC_NOT_FOUND, 5))"), std::string::npos) << run;

    run = Run({"unregister", "--clsid", id_, "--category", "CATEGORY_Effect"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find(id_ + " was not registered; nothing changed" + kViewNote + "."), std::string::npos) << run;
    EXPECT_FALSE(KeyExists(machine(), kVendorKey));
}

TEST_F(QxregRegistration, Regsvr32HabitsGetWhatToTypeInstead) {
    // /s and /u are the quiet and unregister switches of regsvr32. The first two rows give the
    // same words because one answer has to hold both the command to type and the remark on /s.
    const struct {
        std::vector<std::string> words;
        const char* answer;
    } cases[] = {
        {{"/s", "fx.dll"}, "Type \"qxreg regserver fx.dll\""},
        {{"/s", "fx.dll"}, "There is no /s"},
        {{"/u", "fx.dll"}, "Type \"qxreg unregserver fx.dll\""},
        {{"regserver", "/s", "fx.dll"}, "There is no /s"},
        {{"regserver", "/u", "fx.dll"}, "Type \"qxreg unregserver fx.dll\""},
        {{"fx.dll"}, "Type \"qxreg regserver fx.dll\""},
    };
    // Exit code 2 marks a command line that was not accepted, apart from the 3 of a module that
    // does not load. The advice goes to stderr, and stdout stays empty for whoever reads it.
    for (const auto& habit : cases) {
        ToolRun run = Run(habit.words);
        EXPECT_EQ(run.exitCode, 2u) << habit.words[0] << "\n" << run;
        EXPECT_NE(run.err.find(habit.answer), std::string::npos) << habit.answer << "\n" << run;
        EXPECT_TRUE(run.out.empty()) << run;
    }
}

}  // namespace
}  // namespace qxregtest
