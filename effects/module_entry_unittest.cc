/*
 * Calls the library's exported registration functions directly and judges them by their result
 * codes and by what the registry then holds. The tests cover registering twice, unregistering, a
 * refused key creation and the set of exported entry points.
 */
#include "EffectManager.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qxtest::KeyExists;
using qxtest::ReadRaw;
using qxtest::ReadString;

const std::string kModuleKey = qxtest::ComponentKey(qxtest::kModuleClassIdText);

// The path the system reports for the loaded library, cut to the returned length. Were the library
// not loaded, the null handle would yield the test program's path and the File comparison would
// fail.
std::string LibraryPath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(GetModuleHandleA("EffectManager.dll"), path, MAX_PATH);
    return std::string(path, length);
}

class SelfRegistration : public qxtest::RegistrySandbox {};

TEST_F(SelfRegistration, WritesTheModuleKeyAndIsRepeatable) {
    // The second round registers over the key left by the first, so it must succeed again and
    // still leave no count.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(DllRegisterServer(), QXINTRFC_OK) << "round " << round;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kModuleKey, nullptr), "Ambrel Effect Manager");
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kModuleKey, "File"), LibraryPath());
        EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, kModuleKey, "RefCount")) << "a plain registration has no count";
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, qxtest::kCategoryRoot));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, qxtest::kVendorKey));
}

TEST_F(SelfRegistration, UnregisterRemovesTheKeyAndTheEmptyParents) {
    ASSERT_EQ(DllRegisterServer(), QXINTRFC_OK);
    ASSERT_EQ(DllUnregisterServer(), QXINTRFC_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kModuleKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, qxtest::kVendorKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE")) << "only the keys the registration owns go";
}

// Wine does not check creating a key below a key that denies it, so the
// refusal comes through the seam, as the platform gives it on Windows.
TEST_F(SelfRegistration, DeniedWriteAccessGivesAccessDeniedCode) {
    qxtest::FaultSeam seam;
    seam.FailAlways("RegCreateKeyExA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(DllRegisterServer(), QXINTRFC_ACCESS_DENIED) << "the result code itself, not a COM failure value";
    // A refusal must not leave behind a key handle opened on the way.
    EXPECT_EQ(seam.OpenKeys(), 0);
    seam.ClearFailures();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kModuleKey));
}

TEST_F(SelfRegistration, NoClassObjectEntryPoints) {
    HMODULE library = GetModuleHandleA("EffectManager.dll");
    // Checked first, because the two lookups that expect null could otherwise pass without looking
    // at the library.
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "DllGetClassObject"), nullptr);
    EXPECT_EQ(GetProcAddress(library, "DllCanUnloadNow"), nullptr);
    EXPECT_NE(GetProcAddress(library, "DllRegisterServer"), nullptr);
    EXPECT_NE(GetProcAddress(library, "DllUnregisterServer"), nullptr);
}

}  // namespace
