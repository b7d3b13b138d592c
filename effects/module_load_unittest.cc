// The library as a loaded module, seen from a host that does not link it:
// its factories come and go with the load, an unload gives back what its
// effect managers kept, and the platform's regsvr32 registers it.
#include "VemCore.h"
#include "common/unique_handle.h"
#include "testing/child_program.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kModuleKey = qxtest::ComponentKey(qxtest::kModuleClassIdText);

BOOL CALLBACK CountOwnWindows(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++*reinterpret_cast<int*>(context);
    return TRUE;
}

int OwnWindows() {
    int count = 0;
    EnumWindows(CountOwnWindows, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(ModuleLoad, FactoriesKnownFromLoadToUnload) {
    ASSERT_EQ(GetModuleHandleA("EffectManager.dll"), nullptr) << "this host must not link the library";
    EXPECT_EQ(ambrel::FindObjectFactory("CEffectManager"), nullptr);

    const int windowsBefore = OwnWindows();
    HMODULE library = LoadLibraryA("EffectManager.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    ambrel::CObjectFactory* manager = ambrel::FindObjectFactory("CEffectManager");
    ambrel::CObjectFactory* request = ambrel::FindObjectFactory("CreateEffectFilterMessage");
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(manager->GetKind(), "Component");
    EXPECT_EQ(request->GetKind(), "Message");
    EXPECT_EQ(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr) << "left to the host";
    EXPECT_EQ(ambrel::FindObjectFactory("SchemaErrorMessage"), nullptr) << "left to the host";
    EXPECT_EQ(OwnWindows(), windowsBefore) << "loading creates no window";

    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_EQ(GetModuleHandleA("EffectManager.dll"), nullptr);
    EXPECT_EQ(ambrel::FindObjectFactory("CEffectManager"), nullptr);
    EXPECT_EQ(ambrel::FindObjectFactory("CreateEffectFilterMessage"), nullptr);
}

// The process's open handles, slot by slot in its own table (handle values
// are multiples of 4 and a new handle takes the lowest free slot;
// GetProcessHandleCount is 0 under Wine).
std::set<ULONG_PTR> OwnHandles() {
    std::set<ULONG_PTR> open;
    int freeRun = 0;
    for (ULONG_PTR value = 4; freeRun < 1024; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            open.insert(value);
            freeRun = 0;
        } else {
            ++freeRun;
        }
    }
    return open;
}

class ModuleUnload : public qxtest::RegistrySandbox {};

// An effect manager that is never released keeps the listing's watched keys
// and events; the unload closes them. Each is held through a duplicate, so a
// slot that the system gives to something new after the close is told apart
// from the handle itself.
TEST_F(ModuleUnload, KeptListingGivesBackItsHandlesWithAManagerStillAlive) {
    ASSERT_EQ(GetModuleHandleA("EffectManager.dll"), nullptr) << "this host must not link the library";
    using CompareObjects = NTSTATUS(NTAPI*)(HANDLE, HANDLE);
    auto compare = reinterpret_cast<CompareObjects>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCompareObjects")));
    ASSERT_NE(compare, nullptr);
    const std::string id = "{6D1F3C2A-52B7-4E0B-9A44-3C1B2E7D9F10}";
    qxtest::WriteString(HKEY_LOCAL_MACHINE, qxtest::CategoryEntry(qxtest::kEffectCategory, id), nullptr, "");
    qxtest::WriteString(HKEY_LOCAL_MACHINE, qxtest::ComponentKey(id), nullptr, "Echo");

    HMODULE holder = LoadLibraryA("qxtest_listing_holder.dll");
    ASSERT_NE(holder, nullptr) << GetLastError();
    ASSERT_NE(GetModuleHandleA("EffectManager.dll"), nullptr);
    auto hold = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(holder, "HoldEffectManager")));
    ASSERT_NE(hold, nullptr);
    const std::set<ULONG_PTR> before = OwnHandles();
    ASSERT_EQ(hold(), 1);
    const std::set<ULONG_PTR> after = OwnHandles();
    std::vector<ULONG_PTR> kept;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(kept));
    EXPECT_EQ(kept.size(), 4u) << "the watched keys and their events";
    std::vector<qx::UniqueKernelHandle> objects;
    for (ULONG_PTR value : kept) {
        HANDLE copy = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy,
                                    0, FALSE, DUPLICATE_SAME_ACCESS));
        objects.emplace_back(copy);
    }

    ASSERT_TRUE(FreeLibrary(holder));
    EXPECT_EQ(GetModuleHandleA("EffectManager.dll"), nullptr) << "unloaded with the holder";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        DWORD flags = 0;
        const auto value = reinterpret_cast<HANDLE>(kept[i]);
        EXPECT_FALSE(GetHandleInformation(value, &flags) && compare(value, objects[i].get()) == 0)
            << "handle " << kept[i] << " still open";
    }
}

DWORD RunRegsvr32(const std::string& arguments) { return qxtest::RunProcess("regsvr32.exe " + arguments); }

// Runs against the prefix's real HKLM: the library's own key is fixed, and
// no other test writes it there.
TEST(ModuleLoad, PlatformRegsvr32RegistersAndUnregisters) {
    const std::string library = qxtest::TestFile("EffectManager.dll");
    ASSERT_EQ(RunRegsvr32("/s \"" + library + "\""), 0u);
    EXPECT_EQ(qxtest::ReadString(HKEY_LOCAL_MACHINE, kModuleKey, nullptr), "Ambrel Effect Manager");
    auto file = qxtest::ReadString(HKEY_LOCAL_MACHINE, kModuleKey, "File");
    ASSERT_TRUE(file);
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, file->c_str(), -1, library.c_str(), -1), CSTR_EQUAL)
        << *file;

    ASSERT_EQ(RunRegsvr32("/s /u \"" + library + "\""), 0u);
    EXPECT_FALSE(qxtest::KeyExists(HKEY_LOCAL_MACHINE, kModuleKey));
}

}  // namespace
