// The exported registry functions under failing platform calls: every call a
// function makes is failed in turn, with each kind of error, and the result
// must be the one its translation table gives, with every key closed again.
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/fault_seam.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qxtest::FaultSeam;
using qxtest::KeyExists;
using qxtest::ReadDword;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::WriteDword;
using qxtest::WriteString;

// What a function reports for ERROR_MORE_DATA, ERROR_ACCESS_DENIED and any other failure.
struct Translation {
    QXINTRFCRESULT moreData;
    QXINTRFCRESULT accessDenied;
    QXINTRFCRESULT other;

    QXINTRFCRESULT operator()(DWORD error) const {
        if (error == ERROR_MORE_DATA) return moreData;
        if (error == ERROR_ACCESS_DENIED) return accessDenied;
        return other;
    }
};
constexpr Translation kTextRead = {QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR};
constexpr Translation kWrite = {QXINTRFC_REGISTRY_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR};

const DWORD kErrors[] = {ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_FILE_NOT_FOUND, ERROR_OUTOFMEMORY};

// RegCloseKey is left out: a failed close can only leak the key, and no
// caller could do anything with its error.
const char* const kRegistryCalls[] = {"RegOpenKeyExA", "RegCreateKeyExA",  "RegQueryValueExA",
                                      "RegSetValueExA", "RegDeleteValueA", "RegDeleteKeyA",
                                      "RegEnumKeyExA",  "RegEnumValueA",   "RegQueryInfoKeyA"};

// Everything a scenario touches lives under "Faults" of both hives.
void ClearScenario() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Faults");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Faults");
}

struct Scenario {
    const char* name;
    Translation translation;
    void (*arrange)();
    QXINTRFCRESULT (*run)();
    // Checks the effect of a run that succeeded.
    void (*check)();
    // The platform calls the run must make, so that failing them is not vacuous.
    std::vector<const char*> calls;
};

void ArrangeValue() { WriteString(HKEY_LOCAL_MACHINE, "Faults\\Key", "v", "abc"); }

// Three levels below the deleted key, values at several of them.
void ArrangeTree() {
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree", "top", "1");
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\A\\A1\\A2", "deep", "2");
    WriteDword(HKEY_LOCAL_MACHINE, "Faults\\Tree\\A\\A1", "mid", 3);
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\B", nullptr, "4");
}

void ArrangeCopy() {
    ArrangeTree();
    WriteString(HKEY_CURRENT_USER, "Faults\\Dst", "other", "stays");
}

const Scenario kScenarios[] = {
    {"GetStringValue", kTextRead, ArrangeValue,
     [] {
         char buffer[16];
         DWORD needed = 0;
         return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\Key", "v", buffer, sizeof buffer, &needed);
     },
     [] {},  // a read leaves nothing behind to check
     {"RegOpenKeyExA", "RegQueryValueExA"}},
    {"SetStringValue", kWrite, [] {},
     [] { return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\New\\Deep", "v", "text"); },
     [] { EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Faults\\New\\Deep", "v"), "text"); },
     {"RegCreateKeyExA", "RegSetValueExA"}},
    {"AddKey", kWrite, [] {}, [] { return QXAddRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Made\\Deeper"); },
     [] { EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Faults\\Made\\Deeper")); }, {"RegCreateKeyExA"}},
    {"DeleteValue", kWrite, ArrangeValue,
     [] { return QXDeleteRegistryValueName(HKEY_LOCAL_MACHINE, "Faults\\Key", "v"); },
     [] { EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, "Faults\\Key", "v")); }, {"RegOpenKeyExA", "RegDeleteValueA"}},
    {"DeleteKeyTree", kWrite, ArrangeTree, [] { return QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Tree"); },
     [] {
         EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Faults\\Tree"));
         EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Faults"));
     },
     {"RegOpenKeyExA", "RegEnumKeyExA", "RegDeleteKeyA"}},
    {"CopyKeyTree", kWrite, ArrangeCopy,
     [] { return QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "Faults\\Tree", "Faults\\Dst"); },
     [] {
         EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst\\A\\A1\\A2", "deep"), "2");
         EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Faults\\Dst\\A\\A1", "mid"), 3u);
         EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst\\B", nullptr), "4");
         EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst", "top"), "1");
         EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst", "other"), "stays");
     },
     {"RegCreateKeyExA", "RegOpenKeyExA", "RegQueryInfoKeyA", "RegEnumKeyExA", "RegEnumValueA", "RegQueryValueExA",
      "RegSetValueExA"}},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class RegistryFaults : public qxtest::RegistrySandbox, public ::testing::WithParamInterface<Scenario> {};

TEST_P(RegistryFaults, EveryFailingCallGivesTheTabulatedResultAndClosesEveryKey) {
    const Scenario& scenario = GetParam();

    std::map<std::string, int> counts;
    {
        scenario.arrange();
        FaultSeam seam;
        ASSERT_EQ(scenario.run(), QXINTRFC_OK);
        EXPECT_EQ(seam.OpenKeys(), 0);
        for (const char* function : kRegistryCalls) counts[function] = seam.Calls(function);
    }
    scenario.check();
    for (const char* function : scenario.calls) EXPECT_GT(counts[function], 0) << function;

    for (const auto& [function, count] : counts) {
        for (int nth = 1; nth <= count; ++nth) {
            for (DWORD error : kErrors) {
                SCOPED_TRACE(function + " call " + std::to_string(nth) + " of " + std::to_string(count) +
                             " fails with " + std::to_string(error));
                ClearScenario();
                scenario.arrange();
                FaultSeam seam;
                seam.FailNth(function, nth, error);
                EXPECT_EQ(scenario.run(), scenario.translation(error));
                EXPECT_GE(seam.Calls(function), nth) << "the planned failure was reached";
                EXPECT_EQ(seam.OpenKeys(), 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExportedFunctions, RegistryFaults, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// A key whose DACL denies everyone. The handle kept with WRITE_DAC gives the
// access back at the end, so the sandbox can remove the key.
class DeniedKey {
public:
    DeniedKey(HKEY root, const char* path) {
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | WRITE_DAC,
                                  nullptr, key_.put(), nullptr),
                  ERROR_SUCCESS);
        ACL empty;
        InitializeAcl(&empty, sizeof empty, ACL_REVISION);
        EXPECT_EQ(SetDacl(&empty), ERROR_SUCCESS);
    }
    ~DeniedKey() { Restore(); }
    void Restore() { SetDacl(nullptr); }  // a null DACL grants all

private:
    LONG SetDacl(ACL* dacl) {
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
        return RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, &descriptor);
    }

    qx::UniqueHKey key_;
};

class DeniedAccess : public qxtest::RegistrySandbox {};

// Denials the platform enforces here: opening a denied key, and creating
// (opening for writing) one that exists.
TEST_F(DeniedAccess, DeniedKeyGivesAccessDeniedAndClosesEveryKey) {
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Locked", "v", "abc");
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Open", "v", "abc");
    DeniedKey locked(HKEY_LOCAL_MACHINE, "Faults\\Locked");
    struct Case {
        const char* name;
        QXINTRFCRESULT (*run)();
    } const cases[] = {
        {"read",
         [] {
             char buffer[16];
             return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\Locked", "v", buffer, sizeof buffer,
                                                 nullptr);
         }},
        {"write", [] { return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\Locked", "v", "x"); }},
        {"add existing", [] { return QXAddRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Locked"); }},
        {"delete value", [] { return QXDeleteRegistryValueName(HKEY_LOCAL_MACHINE, "Faults\\Locked", "v"); }},
        {"delete key", [] { return QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Locked"); }},
        {"delete parent", [] { return QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "Faults"); }},
        {"copy from", [] { return QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Faults\\Locked", "Copy"); }},
        {"copy onto", [] { return QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Faults\\Open", "Faults\\Locked"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultSeam seam;  // for the balance only
        EXPECT_EQ(c.run(), QXINTRFC_ACCESS_DENIED);
        EXPECT_EQ(seam.OpenKeys(), 0);
    }
    locked.Restore();
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Faults\\Locked", "v"), "abc") << "the denied calls changed nothing";
}


// Wine does not check creating a key below a denied key, nor RegDeleteKeyA of
// a denied key, where Windows refuses both: those denials come through the seam.
TEST_F(DeniedAccess, DenialsWineDoesNotEnforceComeThroughTheSeam) {
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\Leaf", "v", "x");
    DeniedKey locked(HKEY_LOCAL_MACHINE, "Faults\\Locked");
    FaultSeam seam;

    seam.FailAlways("RegCreateKeyExA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(QXAddRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Locked\\New"), QXINTRFC_ACCESS_DENIED);
    EXPECT_EQ(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\Locked\\New", "v", "x"),
              QXINTRFC_ACCESS_DENIED);
    seam.ClearFailures();

    seam.FailAlways("RegDeleteKeyA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Tree"), QXINTRFC_ACCESS_DENIED);
    EXPECT_EQ(seam.OpenKeys(), 0);

    locked.Restore();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Faults\\Locked\\New"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\Leaf", "v"), "x") << "the deepest key is deleted first";
}

}  // namespace
