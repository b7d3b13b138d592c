// The scratch registry's own key and the sweep of leftovers. These tests work
// in the real HKEY_CURRENT_USER\Software\QXScratch, the scratch registry's own
// space, with names of their own, and remove what they made.
#include "testing/scratch/scratch_registry.h"

#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ScratchRegistry;
using qxtest::WriteString;

const std::string kParent = "Software\\QXScratch";
const std::string kClasses = "Software\\Classes";

// A run's key name, spelled out here: UTC time, process id, a GUID.
std::string RunName(const SYSTEMTIME& time, DWORD processId) {
    char name[96];
    std::snprintf(name, sizeof name, "%04u%02u%02uT%02u%02u%02uZ-%lu-%s", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, processId, GuidText(NewGuid()).c_str());
    return name;
}

SYSTEMTIME Now() {
    SYSTEMTIME time;
    GetSystemTime(&time);
    return time;
}

// A process id that no process has: ids are handed out as small multiples of
// four. (Starting a process just to let it end would add a process to every
// run of the suites.)
constexpr DWORD kNoSuchProcessId = 0x7FFFFFF0;

TEST(ScratchRegistry, TheRunsKeyAndItsJournalledClassKeysGoWithIt) {
    std::string path;
    const std::string classKey = "CLSID\\" + GuidText(NewGuid());
    {
        ScratchRegistry scratch;
        ASSERT_TRUE(scratch.ok());
        path = scratch.path();
        // Named for when and by whom it was made.
        const std::string prefix = kParent + "\\";
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        const std::string name = path.substr(prefix.size());
        unsigned long processId = 0;
        char timeText[17] = "";
        ASSERT_EQ(std::sscanf(name.c_str(), "%16[0-9TZ]-%lu-", timeText, &processId), 2) << name;
        EXPECT_EQ(std::string(timeText).size(), 16u) << name;
        EXPECT_EQ(processId, GetCurrentProcessId()) << name;
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path));

        ScratchRegistry::Hives hives;
        ASSERT_TRUE(scratch.MakeHives(hives));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + "\\HKLM"));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + "\\HKCU"));

        qx::UniqueHKey key;
        ASSERT_EQ(scratch.CreateRealClassesKey(classKey + "\\InprocServer32", key), ERROR_SUCCESS);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + "\\" + classKey + "\\InprocServer32"));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + "\\" + classKey));
}

// The leftovers are planted below a parent of this test's own, shaped as a
// live run's key (so other runs keep it, and sweep it if this test dies): in
// the shared parent, a run starting beside it would sweep them while they
// are being made.
TEST(ScratchRegistry, LeftoversOfEndedRunsAreSweptLiveOnesKept) {
    const std::string parent = kParent + "\\" + RunName(Now(), GetCurrentProcessId());
    SYSTEMTIME longAgo = {};
    longAgo.wYear = 2000;
    longAgo.wMonth = 1;
    longAgo.wDay = 1;
    struct Case {
        const char* what;
        std::string name;
        bool swept;
    };
    const Case cases[] = {
        {"a run whose process has gone", RunName(Now(), kNoSuchProcessId), true},
        {"a live run", RunName(Now(), GetCurrentProcessId()), false},
        {"a key older than a day, its process id in use again", RunName(longAgo, GetCurrentProcessId()), true},
        {"a key of another form", "not a run " + GuidText(NewGuid()), false},
    };
    // A class key journalled by the ended run goes with its leftover.
    const std::string classKey = "CLSID\\" + GuidText(NewGuid());
    WriteString(HKEY_LOCAL_MACHINE, kClasses + "\\" + classKey + "\\InprocServer32", nullptr, "x.dll");
    WriteString(HKEY_CURRENT_USER, parent + "\\" + cases[0].name, classKey.c_str(), "");
    for (const Case& c : cases) WriteString(HKEY_CURRENT_USER, parent + "\\" + c.name + "\\HKLM\\SOFTWARE", "v", "");

    { ScratchRegistry sweeping(parent); }

    for (const Case& c : cases) EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, parent + "\\" + c.name), !c.swept) << c.what;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + "\\" + classKey));
    RegDeleteTreeA(HKEY_CURRENT_USER, parent.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kClasses + "\\" + classKey).c_str());
}

}  // namespace
