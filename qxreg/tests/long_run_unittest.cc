// Long runs with a module that crashes and one that hangs in the middle: the
// worker is replaced each time, the bad ones are reported as such, and every
// item after them is still checked or made.
#include "qxreg/tests/tool_fixture.h"
#include "qxreg/tests/tool_output.h"

#include <gtest/gtest.h>

#include <map>

namespace qxregtest {
namespace {

class QxregLongRun : public QxregTool {
protected:
    void TearDown() override {
        SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", nullptr);
        SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT_B", nullptr);
        QxregTool::TearDown();
    }
};

TEST_F(QxregLongRun, EffectsCreateGoesOnPastACrashAndAHang) {
    std::vector<std::string> good;
    const std::string a = BinFile("qxtest_filter_a.dll"), b = BinFile("qxtest_filter_b.dll");
    for (int i = 0; i < 15; ++i) good.push_back(AddEffect("Before " + std::to_string(i), "CTestFilterA", a));
    const std::string misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    const std::string crashing = AddEffect("Crashing", "CToolCrashingFilter", misbehaving);
    const std::string hanging = AddEffect("Hanging", "CToolHangingFilter", misbehaving);
    for (int i = 0; i < 15; ++i) good.push_back(AddEffect("After " + std::to_string(i), "CTestFilterB", b));

    ToolRun run = Run({"effects", "--create", "--timeout", "2"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_TRUE(run.err.empty()) << "no progress in a pipe\n" << run;
    auto rows = RowsById(run.out);
    ASSERT_EQ(rows.size(), good.size() + 2) << run;
    for (const std::string& id : good) EXPECT_NE(rows[id].find("  yes: framework filter CTestFilter"), std::string::npos) << id << "\n" << run;
    // Its module loaded; making the filter is what failed.
    EXPECT_NE(rows[crashing].find("  no: creating it crashed (access violation, 0xC0000005)"), std::string::npos) << run;
    EXPECT_NE(rows[hanging].find("  no: creating it hung (no answer within 2 s; ended)"), std::string::npos) << run;
    EXPECT_NE(run.out.find("\nCould not create 2 of 32 effects" + kViewNote + ".\n"), std::string::npos) << run;
}

// The platform catches a crash inside a module's DllMain and fails the load
// with 998, so a module whose load crashes is one that does not load.
TEST_F(QxregLongRun, DoctorReportsEveryComponentOfACrashingAndAHangingModuleAndGoesOn) {
    std::vector<std::string> good;
    for (int i = 0; i < 12; ++i) good.push_back(AddComponent("Before " + std::to_string(i), BinFile("qxreg_component.dll")));
    // The components of one module are checked together: each bad module
    // costs one worker, whatever the number of its components.
    std::map<std::string, std::string> bad;
    for (int i = 0; i < 3; ++i) {
        bad[AddComponent("Crashing " + std::to_string(i), BinFile("qxreg_misbehaving_load.dll"))] =
            "its module \"" + BinFile("qxreg_misbehaving_load.dll") +
            "\" does not load: error 998 (No access to memory location.)";
        bad[AddComponent("Hanging " + std::to_string(i), BinFile("qxreg_misbehaving_load_b.dll"))] =
            "loading its module hung (no answer within 2 s; ended)";
    }
    for (int i = 0; i < 12; ++i) good.push_back(AddComponent("After " + std::to_string(i), BinFile("qxreg_refusing.dll")));
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT", "crash"));
    ASSERT_TRUE(SetEnvironmentVariableA("QXREG_TEST_LOAD_FAULT_B", "hang"));

    // One time limit for the hanging module, not three: well inside the fixture's limit.
    ToolRun run = Run({"doctor", "--timeout", "2"}, 30000);
    EXPECT_EQ(run.exitCode, 1u) << run;
    EXPECT_TRUE(run.err.empty()) << run;
    std::map<std::string, std::vector<std::string>> problems;
    for (const Reported& finding : FindingsOf(run.out)) problems[finding.subject.substr(0, 38)].push_back(finding.problem);
    for (const auto& want : bad) {
        ASSERT_EQ(problems[want.first].size(), 1u) << want.first << "\n" << run;
        EXPECT_EQ(problems[want.first][0], want.second) << run;
    }
    // The ones after the bad modules were checked: the refusing module lacks DllGetClassObject.
    for (std::size_t i = 0; i < good.size(); ++i) {
        const bool after = i >= 12;
        ASSERT_EQ(problems[good[i]].size(), after ? 1u : 0u) << good[i] << "\n" << run;
        if (after) {
            EXPECT_NE(problems[good[i]][0].find("lacks DllGetClassObject"), std::string::npos) << run;
        }
    }
    EXPECT_NE(run.out.find("\n18 problems found: 30 components and 0 categories checked" + kViewNote + ".\n"), std::string::npos) << run;
}

TEST_F(QxregLongRun, DoctorCreateMakesEveryEffectAsEffectsCreateDoes) {
    const std::string a = BinFile("qxtest_filter_a.dll"), misbehaving = BinFile("qxreg_misbehaving_filters.dll");
    for (int i = 0; i < 8; ++i) AddEffect("Good " + std::to_string(i), "CTestFilterA", a);
    const std::string crashing = AddEffect("Crashing", "CToolCrashingFilter", misbehaving);
    const std::string hanging = AddEffect("Hanging", "CToolHangingFilter", misbehaving);
    const std::string throwing = AddEffect("Throwing", "CThrowingFilterA", a);

    // Their modules load and know their classes: only making them shows the fault.
    ToolRun plain = Run({"doctor", "--timeout", "2"});
    EXPECT_EQ(plain.exitCode, 0u) << plain;

    ToolRun run = Run({"doctor", "--create", "--timeout", "2"});
    EXPECT_EQ(run.exitCode, 1u) << run;
    std::map<std::string, std::string> problems;
    for (const Reported& finding : FindingsOf(run.out)) problems[finding.subject.substr(0, 38)] = finding.problem;
    ASSERT_EQ(problems.size(), 3u) << run;
    EXPECT_EQ(problems[crashing], "its filter cannot be made: creating it crashed (access violation, 0xC0000005)");
    EXPECT_EQ(problems[hanging], "its filter cannot be made: creating it hung (no answer within 2 s; ended)");
    EXPECT_EQ(problems[throwing].rfind("its filter cannot be made: the framework could not create \"CThrowingFilterA\"", 0), 0u)
        << run;
    EXPECT_NE(run.out.find("\n3 problems found: 11 components and 1 category checked, 8 of 11 effects made" + kViewNote + ".\n"),
              std::string::npos)
        << run;

    // effects --create says no for exactly these.
    ToolRun effects = Run({"effects", "--create", "--timeout", "2"});
    for (const auto& row : RowsById(effects.out))
        EXPECT_EQ(row.second.find("  no: ") != std::string::npos, problems.count(row.first) == 1) << row.first << "\n" << effects;
}

}  // namespace
}  // namespace qxregtest
