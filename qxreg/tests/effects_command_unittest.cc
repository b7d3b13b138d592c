// effects and effects --create: the effect manager's list, and each effect's
// filter made in a process of its own, whatever its module does.
#include "qxreg/output/json_document.h"
#include "qxreg/registry/class_id.h"
#include "qxreg/tests/tool_fixture.h"
#include "qxreg/tests/tool_output.h"
#include "testing/registry_sandbox.h"

#include <EffectHost.h>

#include <gtest/gtest.h>

#include <map>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::WriteString;

// The tests put effects into the fixture's registry, run the tool on them and check its exit code
// together with its table or JSON. AddEffect returns the class id, and RowsById indexes the
// printed rows by that id, so the table checks do not depend on listing order; the JSON test
// instead compares position by position with EffectHost's own answer. With --create, a run exits
// with 1 when some effect cannot be made and with 0 otherwise, an empty list included. The id
// below belongs to a filter that COM can create without a framework class.
const char kNullRenderer[] = "{C1F400A4-3F08-11D3-9F0B-006008039E37}";

class QxregEffects : public QxregTool {};

TEST_F(QxregEffects, ListsWhatTheEffectManagerReportsAndHowEachIsMade) {
    const std::string module = BinFile("qxtest_filter_a.dll");
    const std::string framework = AddEffect("Alpha", "CTestFilterA", module);
    // With no "Class Name" the effect counts as a COM filter, so it needs this fixed id of a real
    // class rather than a new one.
    const std::string direct = AddEffect("Null Renderer", nullptr, "", kNullRenderer);
    const std::string noFile = AddEffect("No File", "CTestFilterA");

    ToolRun run = Run({"effects"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the output begins with the header.
    EXPECT_EQ(run.out.rfind("Friendly name", 0), 0u) << run;
    EXPECT_EQ(run.out.find("Created"), std::string::npos) << "nothing is made without --create\n" << run;
    auto rows = RowsById(run.out);
    ASSERT_EQ(rows.size(), 3u) << run;
    EXPECT_EQ(rows[framework], "framework class CTestFilterA from qxtest_filter_a.dll") << run;
    EXPECT_EQ(rows[direct], "DirectShow filter through COM") << run;
    // "Class Name" alone makes it a framework effect; the missing "File" shows in the module's
    // place and does not turn the row into a COM one.
    EXPECT_EQ(rows[noFile], "framework class CTestFilterA from (no \"File\")") << run;
    // The line break ties the name to the start of a row, and the space after it rules out a
    // longer name.
    EXPECT_NE(run.out.find("\nAlpha "), std::string::npos) << run;
    EXPECT_NE(run.out.find("\nNull Renderer "), std::string::npos) << run;
}

// The tool reads the effect category itself, one open of each key: its list
// must be the one the effect manager's own query gives, whatever the values hold.
TEST_F(QxregEffects, ListsExactlyWhatTheEffectManagersQueryGives) {
    const std::string plain = AddEffect("Plain", "CTestFilterA", BinFile("qxtest_filter_a.dll"));
    // 255 and 256 characters lie on either side of the longest name the query reads, so a limit
    // that is off by one in the tool would show as a differing name.
    AddEffect(std::string(255, 'n'));
    AddEffect(std::string(256, 'o'));  // longer than the query reads: no name
    const std::string dword = AddEffect("Replaced");
    // Replaces the string in the key's default value, where the name is kept, with a number.
    qxtest::WriteDword(machine(), ComponentKey(dword), nullptr, 7);
    const std::string expand = AddEffect("Expandable");
    // 13 bytes are the 12 characters of the class name and the terminating null.
    qxtest::WriteRaw(machine(), ComponentKey(expand), "Class Name", REG_EXPAND_SZ, "CTestFilterA", 13);
    const std::string entryOnly = qxtest::GuidText(qxtest::NewGuid());
    // An entry in the category with no component key behind it still counts as an effect in both
    // lists.
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", entryOnly), nullptr, "x");

    ToolRun run = Run({"effects", "--json"});
    ASSERT_EQ(run.exitCode, 0u) << run;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << run;
    const qxreg::JsonNode* listed = root.Member("effects");
    ASSERT_NE(listed, nullptr) << run;

    // The effect manager's answer, asked in this process over the same hives.
    std::vector<effectmanager::Effect> expected;
    // The overrides affect this process only, which is enough because EffectHost runs here, while
    // the tool has already finished in its own.
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine()), ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user()), ERROR_SUCCESS);
    {
        // The inner scope destroys the host while the overrides still hold, so its cleanup also
        // sees the test's hives.
        effectmanager::EffectHost host;
        EXPECT_EQ(host.QueryEffects(expected), effectmanager::QueryStatus::Listed) << host.error();
    }
    // A null key gives the predefined handle its normal meaning back.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);

    // This has to stop the test, since the loop indexes the tool's list by the length of the other
    // one.
    ASSERT_EQ(listed->items.size(), expected.size()) << run;
    // Five AddEffect calls and the bare entry make six; without this, two equally incomplete lists
    // would pass.
    ASSERT_EQ(expected.size(), 6u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const qxreg::JsonNode& row = listed->items[i];
        EXPECT_EQ(row.Member("class_id")->text, qxreg::FormatClassId(expected[i].classId)) << i;
        const qxreg::JsonNode* name = row.Member("friendly_name");
        // The tool writes a missing name as JSON null where the query gives an empty string, so
        // the two are treated as equal.
        EXPECT_EQ(name->kind == qxreg::JsonNode::kNull ? std::string() : name->text, expected[i].name) << i;
        // Only a REG_SZ "Class Name" makes a framework filter; the REG_EXPAND_SZ one does not.
        const bool framework = qxreg::FormatClassId(expected[i].classId) == plain;
        EXPECT_EQ(row.Member("made_as")->text, framework ? "framework" : "com") << i << "\n" << run;
    }
}

TEST_F(QxregEffects, CreateSaysForEachEffectWhetherAndWhyNot) {
    const std::string filters = BinFile("qxtest_filter_a.dll");
    const std::string misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    // Building the table registers the effects, so it must come before the run. The failures stop
    // at different stages: COM creation, finding "File", loading the module, finding the class,
    // checking its type, and making the filter.
    const struct {
        std::string id;
        std::string shown;  // the start of the "Created" cell
    } cases[] = {
        {AddEffect("Alpha", "CTestFilterA", filters), "yes: framework filter CTestFilterA"},
        {AddEffect("Null Renderer", nullptr, "", kNullRenderer), "yes: DirectShow filter (CDirectShowFilter)"},
        {AddEffect("Ghost"), "no: COM cannot create it as a DirectShow filter: 0x80040154"},
        {AddEffect("Not A Filter", "CNotAFilterA", filters),
         "no: \"CNotAFilterA\" is a component (CNotAFilterA), not a filter (CFilter)"},
        {AddEffect("Throwing", "CThrowingFilterA", filters),
         "no: the framework could not create \"CThrowingFilterA\": "},
        {AddEffect("Unknown Class", "CNoSuchFilter", filters),
         "no: the framework knows no class \"CNoSuchFilter\" after loading \"" + filters + "\""},
        {AddEffect("No File", "CTestFilterA"), "no: it has \"Class Name\" CTestFilterA but no readable \"File\""},
        {AddEffect("Missing Module", "CTestFilterA", "Z:\\no\\such\\module.dll"),
         "no: its module \"Z:\\no\\such\\module.dll\" does not load: error 126"},
        {AddEffect("Crashing", "CToolCrashingFilter", misbehaving),
         "no: creating it crashed (access violation, 0xC0000005)"},
        {AddEffect("Hanging", "CToolHangingFilter", misbehaving), "no: creating it hung (no answer within 2 s; ended)"},
    };

    // The limit bounds the wait for the hanging filter and reappears in its expected text as
    // "within 2 s".
    ToolRun run = Run({"effects", "--create", "--timeout", "2"});
    EXPECT_EQ(run.exitCode, 1u) << "some could not be made\n" << run;
    auto rows = RowsById(run.out);
    ASSERT_EQ(rows.size(), sizeof cases / sizeof cases[0]) << "every effect is listed\n" << run;
    for (const auto& expected : cases) {
        const std::string& row = rows[expected.id];
        // Two spaces separate the columns, so the expected text must open a cell rather than occur
        // somewhere inside one.
        EXPECT_NE(row.find("  " + expected.shown), std::string::npos) << expected.shown << "\n" << run;
    }
    // Only Alpha and Null Renderer can be made, which leaves 8 of the 10.
    EXPECT_NE(run.out.find("\nCould not create 8 of 10 effects" + kViewNote + ".\n"), std::string::npos) << run;
}

TEST_F(QxregEffects, AllCreatedExitsCleanly) {
    AddEffect("Alpha", "CTestFilterA", BinFile("qxtest_filter_a.dll"));
    ToolRun run = Run({"effects", "--create"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("\nCreated 1 of 1 effect" + kViewNote + ".\n"), std::string::npos) << run;
}

// The demo's path: the sample modules install themselves, are made, and go again.
TEST_F(QxregEffects, SampleModulesInstallThemselvesAsFrameworkEffects) {
    for (const char* module : {"SampleGainFilter.dll", "SampleEchoFilter.dll"}) {
        ToolRun run = Run({"regserver", BinFile(module)});
        ASSERT_EQ(run.exitCode, 0u) << run;
    }
    ToolRun run = Run({"effects", "--create"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    auto rows = RowsById(run.out);
    // The modules register themselves under ids of their own, so the ids are spelt out here
    // instead of coming from AddEffect.
    EXPECT_NE(rows["{2537D376-4B38-429F-B851-04F0AB3E9807}"].find(
                  "framework class CSampleGainFilter from SampleGainFilter.dll  yes: framework filter CSampleGainFilter"),
              std::string::npos)
        << run;
    EXPECT_NE(rows["{7C4B7153-5222-40EB-90E8-88F1B59C7071}"].find(
                  "framework class CSampleEchoFilter from SampleEchoFilter.dll  yes: framework filter CSampleEchoFilter"),
              std::string::npos)
        << run;
    // The doctor must also find nothing wrong with the records the modules wrote.
    run = Run({"doctor"});
    EXPECT_EQ(run.exitCode, 0u) << run;

    for (const char* module : {"SampleGainFilter.dll", "SampleEchoFilter.dll"})
        EXPECT_EQ(Run({"unregserver", BinFile(module)}).exitCode, 0u) << module;
    EXPECT_FALSE(qxtest::KeyExists(machine(), kVendorKey)) << "both records and their keys are gone";
}

TEST_F(QxregEffects, NoEffectsOrNoCategory) {
    // An empty registry is an empty list, not a failure.
    ToolRun run = Run({"effects", "--create"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    // Comparing the whole output also rules out a table header above the message.
    EXPECT_EQ(run.out, "No effects are installed (the category CATEGORY_Effect is empty or does not exist)" + kViewNote + ".\n");
    run = Run({"effects", "--json"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("\"effects\": [],"), std::string::npos) << run;

    // Writing a value creates the category key without any entries; the runs above covered the key
    // being absent.
    WriteString(machine(), kCategoryRoot + "\\CATEGORY_Effect", "v", "");
    run = Run({"effects"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "No effects are installed (the category CATEGORY_Effect is empty or does not exist)" + kViewNote + ".\n");
}

}  // namespace
}  // namespace qxregtest
