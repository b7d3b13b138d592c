// The library as a loaded module, seen from a host that does not link it:
// its factories come and go with the load, and the platform's regsvr32
// registers it.
#include "VemCore.h"
#include "common/unique_handle.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kModuleKey = qxtest::ComponentKey(qxtest::kModuleClassIdText);

std::string BinFile(const char* name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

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

DWORD RunRegsvr32(const std::string& arguments) {
    std::string command = "regsvr32.exe " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    qx::UniqueKernelHandle thread(process.hThread), child(process.hProcess);
    WaitForSingleObject(child.get(), 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(child.get(), &code);
    return code;
}

// Runs against the prefix's real HKLM: the library's own key is fixed, and
// no other test writes it there.
TEST(ModuleLoad, PlatformRegsvr32RegistersAndUnregisters) {
    const std::string library = BinFile("EffectManager.dll");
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
