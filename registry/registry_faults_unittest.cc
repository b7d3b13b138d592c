// The exported registry functions against keys the platform refuses. Every
// failing platform call of these functions, with each kind of error, is
// swept with the rest of the exported surface in reliability/.
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/fault_seam.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

namespace {

using qxtest::FaultSeam;
using qxtest::KeyExists;
using qxtest::ReadString;
using qxtest::WriteString;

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
