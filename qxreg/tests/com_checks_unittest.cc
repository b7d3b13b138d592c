// Effects made through COM checked against COM's own registration: what doctor
// reports is what "effects --create" cannot make. COM reads the real
// HKEY_CLASSES_ROOT whatever the sandbox redirects, so each test registers
// classes of its own there and removes them again.
#include "qxreg/output/system_messages.h"
#include "qxreg/tests/tool_fixture.h"
#include "qxreg/tests/tool_output.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <map>

namespace qxregtest {
namespace {

const char kNullRenderer[] = "{C1F400A4-3F08-11D3-9F0B-006008039E37}";

class QxregComChecks : public QxregTool {
protected:
    void TearDown() override {
        for (const std::string& id : registered_) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str());
        QxregTool::TearDown();
    }

    // HKEY_CLASSES_ROOT\CLSID\{id}, with an InprocServer32 key when
    // `server` is given, its default value unless null, and a ThreadingModel
    // unless null.
    std::string RegisterClass(bool inproc, const char* server, const char* threadingModel) {
        const std::string id = qxtest::GuidText(qxtest::NewGuid());
        registered_.push_back(id);
        qx::UniqueHKey key;
        const std::string path = "CLSID\\" + id + (inproc ? "\\InprocServer32" : "");
        EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        if (server) qxtest::WriteString(key.get(), "", nullptr, server);
        if (threadingModel) qxtest::WriteString(key.get(), "", "ThreadingModel", threadingModel);
        return id;
    }

    std::vector<std::string> registered_;
};

TEST_F(QxregComChecks, DoctorFindsWhatCoCreateInstanceRefuses) {
    const struct {
        std::string id;
        std::string problem;  // a part of doctor's problem line; empty: none
    } cases[] = {
        {AddEffect("Unknown to COM"), "COM does not know the class: HKEY_CLASSES_ROOT\\CLSID\\"},
        {AddEffect("No server key", nullptr, "", RegisterClass(false, nullptr, nullptr)),
         "COM has no in-process server for the class"},
        {AddEffect("No server value", nullptr, "", RegisterClass(true, nullptr, "Both")),
         "InprocServer32 has no default value naming its module"},
        {AddEffect("Missing server", nullptr, "", RegisterClass(true, "C:\\no\\such\\filter.dll", "Both")),
         "its InprocServer32 module \"C:\\no\\such\\filter.dll\" does not exist"},
        {AddEffect("Odd threading", nullptr, "", RegisterClass(true, "qedit.dll", "Sideways")),
         "its ThreadingModel is REG_SZ \"Sideways\", none of Apartment, Both, Free or Neutral"},
        {AddEffect("Null Renderer", nullptr, "", kNullRenderer), ""},
    };
    // Not about their "File": every one has a module that exists.
    for (const auto& c : cases)
        qxtest::WriteString(machine(), ComponentKey(c.id), "File", BinFile("qxreg_component.dll"));

    ToolRun doctor = Run({"doctor"});
    EXPECT_EQ(doctor.exitCode, 1u) << doctor;
    std::map<std::string, std::vector<std::string>> problems;
    for (const Reported& finding : FindingsOf(doctor.out)) problems[finding.subject.substr(0, 38)].push_back(finding.problem);
    for (const auto& c : cases) {
        if (c.problem.empty()) {
            EXPECT_EQ(problems.count(c.id), 0u) << c.id << "\n" << doctor;
            continue;
        }
        ASSERT_EQ(problems[c.id].size(), 1u) << c.problem << "\n" << doctor;
        EXPECT_NE(problems[c.id][0].find(c.problem), std::string::npos) << c.problem << "\n" << doctor;
    }

    // effects --create agrees: each one doctor reported is not made, the sound one is.
    ToolRun effects = Run({"effects", "--create"});
    auto rows = RowsById(effects.out);
    ASSERT_EQ(rows.size(), sizeof cases / sizeof cases[0]) << effects;
    for (const auto& c : cases)
        EXPECT_NE(rows[c.id].find(c.problem.empty() ? "  yes: " : "  no: COM cannot create it"), std::string::npos)
            << c.id << "\n" << effects;
    EXPECT_NE(rows[cases[0].id].find("0x80040154 (REGDB_E_CLASSNOTREG: class not registered)"), std::string::npos)
        << effects;
}

TEST(QxregHresultNames, ShownByNameAndMeaningOrByThePlatformsWords) {
    const struct {
        HRESULT value;
        const char* shown;
    } cases[] = {
        {REGDB_E_CLASSNOTREG, "0x80040154 (REGDB_E_CLASSNOTREG: class not registered)"},
        {E_NOINTERFACE, "0x80004002 (E_NOINTERFACE: the object does not offer the interface asked for)"},
        {static_cast<HRESULT>(0x8007007E), "0x8007007E (HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND): the module was not found)"},
        // Not in the table: a platform error by its number, anything else by number at least.
        {static_cast<HRESULT>(0x80070020), "0x80070020 (error 32"},
        {static_cast<HRESULT>(0x8BADF00D), "0x8BADF00D"},
    };
    for (const auto& c : cases) EXPECT_EQ(qxreg::HresultText(c.value).rfind(c.shown, 0), 0u) << qxreg::HresultText(c.value);
}

}  // namespace
}  // namespace qxregtest
