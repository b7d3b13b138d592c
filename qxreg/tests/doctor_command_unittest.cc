// doctor over a clean registry, and over one seeded with every problem it knows.
#include "qxreg/output/json_document.h"
#include "qxreg/tests/tool_fixture.h"
#include "qxreg/tests/tool_output.h"
#include "testing/planted_module.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qxregtest {
namespace {

using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

// Seeds the sandbox hives with component and category records, runs the tool's doctor command over
// them and compares its exit code and findings with what was seeded. Records go in through
// AddComponent and the qxtest writers, the output is split into subject, problem and remedy by
// FindingsOf, and findings are matched to records through the class identifier that begins a
// component's subject. AddHealthyRecords gives the sound background; its identifiers stay in
// healthy_ so that a test can prove doctor is silent about them. The totals in the expected
// summaries count these records too, so adding one here changes those texts.
class QxregDoctor : public QxregTool {
protected:
    // A registry doctor finds nothing in: a component, a counted one, a
    // framework effect, a DirectShow effect, agreeing object maps.
    void AddHealthyRecords() {
        const std::string component = AddComponent("Good component", BinFile("qxreg_component.dll"));
        // A bare file name is sound here because doctor looks for it in the tool's own folder,
        // where this module lies; the component above gives the full path instead, so both forms
        // are covered.
        const std::string counted = AddComponent("Counted component", "qxreg_component.dll", "CATEGORY_Other");
        // A REG_DWORD above zero is what doctor accepts as a count; 0 and a REG_SZ are both
        // reported in the test of each problem.
        WriteDword(machine(), ComponentKey(counted), "RefCount", 2);
        const std::string effect = AddComponent("Good effect", BinFile("qxtest_filter_a.dll"), "CATEGORY_Effect");
        WriteString(machine(), ComponentKey(effect), "Class Name", "CTestFilterA");
        // This effect has no "Class Name", so it is made through COM. Its identifier must
        // therefore be one that COM can create, not a new one, and its key, "File" and category
        // entry are written one by one.
        const std::string direct = "{C1F400A4-3F08-11D3-9F0B-006008039E37}";
        WriteString(machine(), ComponentKey(direct), nullptr, "Null Renderer");
        WriteString(machine(), ComponentKey(direct), "File", "C:\\windows\\system32\\qedit.dll");
        WriteString(machine(), CategoryEntry("CATEGORY_Effect", direct), nullptr, "Null Renderer");
        // Both maps get the same identifier for "Preset". Two different ones would be reported as
        // a contradiction between the user's map and the machine's.
        const GUID preset = NewGuid();
        WriteRaw(machine(), ComponentKey(component) + "\\Object ID Map", "Preset", REG_BINARY, &preset, sizeof preset);
        WriteRaw(user(), ComponentKey(component) + "\\Object ID Map", "Preset", REG_BINARY, &preset, sizeof preset);
        healthy_ = {component, counted, effect, direct};
    }

    std::vector<std::string> healthy_;
};

TEST_F(QxregDoctor, CleanRegistryIsReportedClean) {
    AddHealthyRecords();
    // The library's own record: it serves no class, so needs no DllGetClassObject.
    ASSERT_EQ(Run({"regserver", BinFile("EffectManager.dll")}).exitCode, 0u);

    ToolRun run = Run({"doctor"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_EQ(run.out, "No problems found: 5 components and 2 categories checked" + kViewNote + ".\n") << run;
    EXPECT_TRUE(run.err.empty()) << run;
}

// With nothing seeded there is no registry to examine, which doctor states in words but still
// counts as success.
TEST_F(QxregDoctor, NothingToCheck) {
    ToolRun run = Run({"doctor"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(run.out.find("No component registry"), std::string::npos) << run;
}

TEST_F(QxregDoctor, EachProblemIsReportedWithItsComponentAndARemedy) {
    AddHealthyRecords();
    const std::string bin = BinFile("");
    struct Expected {
        std::string subject;
        std::string problem;  // a part of the problem line
    };
    std::vector<Expected> expected;
    auto component = [&](const std::string& name, const std::string& file, const std::string& problem,
                         const char* category = nullptr) {
        std::string id = AddComponent(name, file, category);
        expected.push_back({id + " \"" + name + "\"", problem});
        return id;
    };

    WriteString(machine(), CategoryEntry("CATEGORY_Effect", "junk"), nullptr, "x");
    expected.push_back({"category entry CATEGORY_Effect\\junk", "is not a class identifier text"});
    const std::string orphan = GuidText(NewGuid());
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", orphan), nullptr, "Orphan");
    expected.push_back({"category entry CATEGORY_Effect\\" + orphan, "names a component that has no component key"});

    component("No file", "",
              "its module cannot be resolved: no readable \"File\" value (QXINTRFC_REGISTRY_ERROR (13))");
    component("Missing file", "Z:\\no\\such.dll", "its module cannot be resolved: \"File\" is \"Z:\\no\\such.dll\"");
    component("Bare name", "absent_module.dll",
              "cannot be resolved: \"File\" is \"absent_module.dll\", which leads to \"" + bin + "absent_module.dll\"");
    component("Failing init", BinFile("qxreg_failing_init.dll"),
              "its module \"" + BinFile("qxreg_failing_init.dll") + "\" does not load: error ");
    component("No class object", BinFile("qxreg_refusing.dll"),
              "lacks DllGetClassObject, so QXCreateInstance cannot create the component");
    std::string unknown = component("Unknown class", BinFile("qxtest_filter_a.dll"),
                                    "the framework knows no class \"CNoSuchFilter\" after loading", "CATEGORY_Effect");
    WriteString(machine(), ComponentKey(unknown), "Class Name", "CNoSuchFilter");
    std::string zero = component("Zero count", BinFile("qxreg_component.dll"), "its \"RefCount\" is 0");
    WriteDword(machine(), ComponentKey(zero), "RefCount", 0);
    std::string text = component("Text count", BinFile("qxreg_component.dll"),
                                 "its \"RefCount\" is not a REG_DWORD but REG_SZ of 2 bytes");
    WriteString(machine(), ComponentKey(text), "RefCount", "2");
    const GUID machineId = NewGuid(), userId = NewGuid();
    std::string contradicted = component("Contradicted", BinFile("qxreg_component.dll"),
                                         "the user's object map gives \"Preset\" the identifier " + GuidText(userId) +
                                             ", the machine's map " + GuidText(machineId));
    WriteRaw(machine(), ComponentKey(contradicted) + "\\Object ID Map", "Preset", REG_BINARY, &machineId,
             sizeof machineId);
    WriteRaw(user(), ComponentKey(contradicted) + "\\Object ID Map", "Preset", REG_BINARY, &userId, sizeof userId);
    std::string badEntry = component("Bad map entry", BinFile("qxreg_component.dll"),
                                     "its machine's object map holds \"Label\" as REG_SZ");
    WriteString(machine(), ComponentKey(badEntry) + "\\Object ID Map", "Label", "not an identifier");
    // The effect manager reads both values into 260 bytes.
    std::string longName = component("Long class name", BinFile("qxreg_component.dll"),
                                     "its \"Class Name\" is longer than 259 characters", "CATEGORY_Effect");
    WriteString(machine(), ComponentKey(longName), "Class Name", std::string(260, 'C'));
    // ... so it is a COM-made effect, and COM does not know its class.
    expected.push_back({longName + " \"Long class name\"",
                        "COM does not know the class: HKEY_CLASSES_ROOT\\CLSID\\" + longName +
                            " does not exist, so creating it fails with 0x80040154 (REGDB_E_CLASSNOTREG: class not "
                            "registered)"});
    std::string longFile = component("Long file", "Z:\\" + std::string(260, 'f') + ".dll",
                                     "its \"File\" is longer than 259 characters", "CATEGORY_Effect");
    WriteString(machine(), ComponentKey(longFile), "Class Name", "CTestFilterA");
    component("Hanging load", BinFile("qxreg_misbehaving_load.dll"),
              "loading its module hung (no answer within 2 s; ended)");
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", "hang"));

    ToolRun run = Run({"doctor", "--timeout", "2"});
    SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", nullptr);
    EXPECT_EQ(run.exitCode, 1u) << run;
    const std::vector<Reported> findings = FindingsOf(run.out);
    for (const Expected& want : expected) {
        bool found = false;
        for (const Reported& got : findings)
            found = found || (got.subject == want.subject && got.problem.find(want.problem) != std::string::npos &&
                              !got.remedy.empty());
        EXPECT_TRUE(found) << want.subject << ": " << want.problem << "\n" << run;
    }
    EXPECT_EQ(findings.size(), expected.size()) << "one finding per problem\n" << run;
    for (const std::string& id : healthy_) EXPECT_EQ(run.out.find(id), std::string::npos) << id << "\n" << run;
    EXPECT_NE(run.out.find("\n" + std::to_string(expected.size()) +
                           " problems found: 17 components and 2 categories "
                           "checked" + kViewNote + ".\n"),
              std::string::npos)
        << run;

    // The same as JSON: one finding each, with a code that "qxreg help json"
    // lists, and the same codes as the text shows.
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", "hang"));
    ToolRun json = Run({"doctor", "--timeout", "2", "--json"});
    SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", nullptr);
    EXPECT_EQ(json.exitCode, 1u) << json;
    const std::string listed = Run({"help", "json"}).out;
    const std::string lead = "{\"code\": \"";
    std::multiset<std::string> jsonCodes, textCodes;
    for (std::size_t at = json.out.find(lead); at != std::string::npos; at = json.out.find(lead, at + 1)) {
        const std::size_t start = at + lead.size();
        const std::string code = json.out.substr(start, json.out.find('"', start) - start);
        jsonCodes.insert(code);
        EXPECT_TRUE(listed.find(" " + code + ",") != std::string::npos ||
                    listed.find(" " + code + ".") != std::string::npos)
            << code << " is not in qxreg help json";
    }
    EXPECT_EQ(jsonCodes.size(), expected.size()) << json;
    for (const Reported& got : findings) textCodes.insert(got.code);
    EXPECT_EQ(textCodes, jsonCodes) << run;
}

// One finding per cause: an effect whose module, class or COM registration
// the checks already found wanting cannot be made either, and making it does
// not report that again; a fault only making shows is reported by making.
TEST_F(QxregDoctor, CreateReportsEachCauseOnce) {
    const std::string filters = BinFile("qxtest_filter_a.dll");
    std::multimap<std::string, std::string> expected = {
        {AddEffect("Missing module", "CTestFilterA", "Z:\\no\\such.dll"), "module-not-found"},
        {AddEffect("Unknown class", "CNoSuchFilter", filters), "framework-class-unknown"},
        {AddEffect("Not known to COM", nullptr, BinFile("qxreg_component.dll")), "com-class-not-registered"},
        {AddEffect("Throwing", "CThrowingFilterA", filters), "effect-not-created"},
    };
    const std::string orphan = GuidText(NewGuid());
    WriteString(machine(), CategoryEntry("CATEGORY_Effect", orphan), nullptr, "Orphan");
    expected.emplace(orphan, "category-entry-without-component");

    ToolRun run = Run({"doctor", "--create", "--json"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << run;
    std::multimap<std::string, std::string> reported;
    for (const qxreg::JsonNode& finding : root.Member("findings")->items)
        reported.emplace(finding.Member("component")->text, finding.Member("code")->text);
    EXPECT_EQ(reported, expected) << run;
    unsigned long long tried = 0, made = 1;
    const qxreg::JsonNode* summary = root.Member("summary");
    ASSERT_TRUE(qxreg::UnsignedOf(*summary->Member("effects_tried"), tried) &&
                qxreg::UnsignedOf(*summary->Member("effects_made"), made))
        << run;
    EXPECT_EQ(tried, 5u) << "every listed effect is still made";
    EXPECT_EQ(made, 0u);
}

// doctor loads a module as the library would, so a module planted in the
// current folder or on PATH is never loaded (these copies fail their
// initialisation, so a load would show as "does not load"); one beside the
// tool is.
TEST_F(QxregDoctor, ModulesPlantedOutsideTheHostFolderAreNeverLoaded) {
    using qxtest::PlantedModule;
    const char kFailingInit[] = "qxreg_failing_init.dll";
    const std::string below = "sub\\" + PlantedModule::UniqueName("qxreg_planted");
    const std::string here = PlantedModule::UniqueName("qxreg_planted");
    const std::string onPath = PlantedModule::UniqueName("qxreg_planted");
    const std::string beside = PlantedModule::UniqueName("qxreg_planted");
    PlantedModule current(PlantedModule::kCurrentFolder, kFailingInit, below);
    ASSERT_TRUE(current.Add(here));
    PlantedModule path(PlantedModule::kOnPath, kFailingInit, onPath);
    PlantedModule host(PlantedModule::kHostFolder, kFailingInit, beside);
    ASSERT_TRUE(current.planted() && path.planted() && host.planted());

    const std::string bin = BinFile("");
    auto unresolved = [&](const std::string& file) {
        return "its module cannot be resolved: \"File\" is \"" + file + "\", which leads to \"" + bin + file +
               "\", and no such file exists";
    };
    // The effect manager's safe search: beside the host, then the system folder.
    auto unsearched = [&](const std::string& file) {
        return "its module cannot be resolved: \"File\" is \"" + file +
               "\" (a bare name, which the effect manager looks for beside the host executable";
    };
    struct Case {
        std::string id;
        std::string problem;
    } cases[] = {
        {AddComponent("Below the current folder", below), unresolved(below)},
        {AddComponent("Effect in the current folder", here, "CATEGORY_Effect"), unsearched(here)},
        {AddComponent("Effect on PATH", onPath, "CATEGORY_Effect"), unsearched(onPath)},
        {AddComponent("Beside the tool", beside), "its module \"" + bin + beside + "\" does not load: error "},
    };
    // The framework's filters were found by the loader's own search.
    WriteString(machine(), ComponentKey(cases[1].id), "Class Name", "CTestFilterA");
    WriteString(machine(), ComponentKey(cases[2].id), "Class Name", "CTestFilterA");

    ToolRun run = Run({"doctor"});
    const std::vector<Reported> findings = FindingsOf(run.out);
    for (const Case& c : cases) {
        int found = 0;
        for (const Reported& got : findings)
            if (got.subject.rfind(c.id, 0) == 0) {
                ++found;
                EXPECT_EQ(got.problem.rfind(c.problem, 0), 0u) << c.problem << "\n" << run;
            }
        EXPECT_EQ(found, 1) << c.id << "\n" << run;
    }
}

// A filter pack installed in the system folder under a bare "File" is
// loaded by the effect manager's safe search (its imports found beside the
// host, as that search finds them), so doctor and effects --create accept
// it and the effect manager makes its filter. A component QXCreateInstance
// makes by the same bare name is looked for beside the host alone.
TEST_F(QxregDoctor, AFilterPackInTheSystemFolderIsFoundAsTheEffectManagerFindsIt) {
    using qxtest::PlantedModule;
    const std::string name = PlantedModule::UniqueName("qxreg_filter_pack");
    PlantedModule pack(PlantedModule::kSystemFolder, "qxtest_filter_a.dll", name);
    ASSERT_TRUE(pack.planted());
    const std::string effect = AddEffect("System pack", "CTestFilterA", name);

    for (const char* create : {"", "--create"}) {
        SCOPED_TRACE(*create ? "doctor --create" : "doctor");
        ToolRun run = *create ? Run({"doctor", create}) : Run({"doctor"});
        EXPECT_EQ(run.exitCode, 0u) << run;
        EXPECT_EQ(run.out.rfind("No problems found: 1 component and 1 category checked", 0), 0u) << run;
    }
    ToolRun run = Run({"effects", "--create"});
    EXPECT_EQ(run.exitCode, 0u) << run;
    EXPECT_NE(RowsById(run.out)[effect].find("  yes: framework filter CTestFilterA"), std::string::npos) << run;

    const std::string component = AddComponent("Same name, instantiated", name);
    run = Run({"doctor", "--json"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << run;
    std::vector<std::string> found;
    for (const qxreg::JsonNode& finding : root.Member("findings")->items)
        found.push_back(finding.Member("component")->text + " " + finding.Member("code")->text);
    EXPECT_EQ(found, std::vector<std::string>{component + " module-not-found"}) << run;
}

TEST_F(QxregDoctor, ImportsAHostCannotFindAreNamedOnceEach) {
    // A component installed alone in a folder of its own, whose imports lie
    // only in qxreg's folder and on PATH; one whose import only PATH holds
    // (and so does not load).
    CopiedModules alone({"qxreg_component.dll"});
    ASSERT_TRUE(alone.ok());
    qxtest::PlantedModule dependency(qxtest::PlantedModule::kOnPath, "apart\\qxtest_dependency.dll",
                                     "qxtest_dependency.dll");
    ASSERT_TRUE(dependency.planted());
    const std::string installedAlone = AddComponent("Installed alone", alone.path("qxreg_component.dll"));
    const std::string onPath = AddComponent("Import on PATH", BinFile("qx_dependent_module.dll"));

    ToolRun run = Run({"doctor", "--json"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    qxreg::JsonNode root;
    std::string error;
    ASSERT_TRUE(qxreg::ParseJson(run.out, root, error)) << error << "\n" << run;
    std::multiset<std::string> codesAlone, codesOnPath;
    std::string problems;
    for (const qxreg::JsonNode& finding : root.Member("findings")->items) {
        const std::string& component = finding.Member("component")->text;
        const std::string& code = finding.Member("code")->text;
        (component == installedAlone ? codesAlone : component == onPath ? codesOnPath : codesAlone).insert(code);
        problems += finding.Member("problem")->text + "\n";
    }
    // The library, the framework and the runtime, each named; its load in
    // the tool's worker succeeds on the tool's own copies, and says no more.
    EXPECT_GE(codesAlone.size(), 4u) << run;
    EXPECT_EQ(codesAlone.count("import-not-found"), codesAlone.size()) << run;
    for (const char* dll : {"EffectManager.dll", QX_LIBGCC_DLL, "VemCore.vem", "libstdc++-6.dll"})
        EXPECT_NE(problems.find(std::string("it imports ") + dll), std::string::npos) << dll << "\n" << run;
    EXPECT_NE(problems.find("it imports VemCore.vem (through EffectManager.dll)"), std::string::npos) << run;
    // One finding for the cause, not a second for the load it fails.
    EXPECT_EQ(codesOnPath, std::multiset<std::string>{"import-not-found"}) << run;
    EXPECT_NE(problems.find("it imports qxtest_dependency.dll, which is neither beside the module nor in the system "
                            "folder, the only places a host's loader looks: only PATH (" +
                            dependency.path().substr(0, dependency.path().rfind('\\')) + ") has it"),
              std::string::npos)
        << run;
}

}  // namespace
}  // namespace qxregtest
