// Every exported function under every failing platform call it makes. Each
// scenario's table says what a failure of each call must lead to; the
// outcome is the function's result code unless the scenario says otherwise.
// Wine cannot be made to refuse most of these calls on demand, so every
// failure comes through the fault seam.
#include "EffectManager.h"
#include "reliability/fault_sweep.h"
#include "testing/effect_test_host.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <ostream>
#include <memory>
#include <string>

namespace {

using qxtest::CategoryEntry;
using qxtest::FaultSeam;
using qxtest::GuidText;
using qxtest::kEffectCategory;
using qxtest::KeyExists;
using qxtest::kVendorKey;
using qxtest::NewGuid;
using qxtest::ReadDword;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;
using namespace qxtest::sweep;

// The result tables, as (ERROR_MORE_DATA, ERROR_ACCESS_DENIED, any other).
constexpr Outcome kTextRead = {QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR};
constexpr Outcome kWrite = {QXINTRFC_REGISTRY_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR};
constexpr Outcome kFriendlyName = {QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND};
constexpr Outcome kFileRead = {QXINTRFC_NOT_FOUND, QXINTRFC_ACCESS_DENIED, QXINTRFC_NOT_FOUND};
// Reading a registration count: not found is no count; any other failure is the call's.
constexpr Outcome kCountRead = {QXINTRFC_REGISTRY_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR,
                                QXINTRFC_OK};
// The machine-wide lock: a call that cannot have it goes on without it.
const Expectation kLockMade = Every("CreateMutexExA", Always(QXINTRFC_OK));
const Expectation kLockWait = Every("WaitForSingleObject", Always(QXINTRFC_OK));
// A key the library changes is opened by its path's first level and the
// rest: one not found so is looked for (or made) level by level, which finds
// it (or makes it).
constexpr Outcome kNamedOpen = {QXINTRFC_REGISTRY_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR,
                                QXINTRFC_OK};
// Telling a link on a key's path: "not found" is none.
const Expectation kLinkCheck = Every("RegQueryValueExW", kNamedOpen);
constexpr Outcome kIniWrite = {QXINTRFC_INI_FILE_ERROR, QXINTRFC_ACCESS_DENIED, QXINTRFC_INI_FILE_ERROR};
// A read that gets nothing cannot tell why.
constexpr Outcome kIniRead = Always(QXINTRFC_INI_FILE_ERROR);
constexpr Outcome kOk = Always(QXINTRFC_OK);
constexpr Outcome kNoClassText = Always(QXINTRFC_CLSID_TO_TEXT_FAILED);
constexpr Outcome kEchoError = Always(kEcho);

// A function bound on first use (ole32, shlwapi, user32): its DLL that cannot
// be loaded or pinned, or that lacks it, is that function failing.
Expectation BindingLoad(Outcome outcome) { return Every("LoadLibraryExW", outcome); }
Expectation BindingPin(Outcome outcome) { return Every("GetModuleHandleExW", outcome); }
// Matches each GetProcAddress of a scenario, whatever is looked up. Scenarios that also look up
// something in a module they load, such as CreateInstance and FreeUnusedLibraries, write their own
// row for that call instead.
Expectation BindingLookup(Outcome outcome) { return Every("GetProcAddress", outcome); }

// CreateInstance registers this bare name to force the join with the host folder,
// FreeUnusedLibraries registers the full path, and GetModuleHandleA finds the loaded module by the
// bare name in both cases.
const char kComponentModule[] = "qx_test_component.dll";
const char kFilterModule[] = "qxtest_filter_a.dll";
// Put into size outputs before a call. No real size here comes near it, so finding it afterwards
// proves that the function left the output alone.
const DWORD kSentinel = 0xdeadbeef;

// Stands in for MessageBoxA through an untyped pointer, so the compiler cannot check it: the
// parameters and the WINAPI convention must match the real function exactly, or the stack is
// damaged on 32-bit builds.
int WINAPI ClosedAtOnce(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }
// Claims a successful write without touching a file. The same rule on matching the real signature
// holds as for ClosedAtOnce.
BOOL WINAPI LogWritten(LPCSTR, LPCSTR, LPCSTR, LPCSTR) { return TRUE; }

class FaultSweep : public qxtest::EffectTestHost {
public:
    using EffectTestHost::BinPath;
    using EffectTestHost::CreateManager;
    using EffectTestHost::RequestFilter;

    std::string Component() const { return qxtest::ComponentKey(GuidText(id_)); }
    std::string Entry() const { return CategoryEntry(kEffectCategory, GuidText(id_)); }
    std::string ObjectPath(const GUID& object) const { return Component() + "\\Object\\" + GuidText(object); }
    std::string MapPath() const { return Component() + "\\Object ID Map"; }
    // Gives GUID_NULL when the value is missing or is not exactly 16 bytes, so callers can compare
    // with GUID_NULL to ask whether the map has a usable entry.
    GUID MapEntry(HKEY root, const char* name) const {
        GUID id = GUID_NULL;
        auto raw = ReadRaw(root, MapPath(), name);
        if (raw && raw->bytes.size() == sizeof id) memcpy(&id, raw->bytes.data(), sizeof id);
        return id;
    }
    // The default text tells a missing key from one that is present but empty. Values longer than
    // 63 characters would come back cut, which the short test values never reach.
    std::string IniValue(const char* section, const char* key) const {
        char text[64];
        GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, ini_.c_str());
        return text;
    }

    // The arrangement below the component registry and the INI file, gone.
    void Reset() {
        RegDeleteTreeA(machineScratch(), nullptr);
        RegDeleteTreeA(userScratch(), nullptr);
        DeleteFileA(ini_.c_str());
        TakeDispatched();
    }

    const GUID id_ = NewGuid();
    const GUID object_ = NewGuid();
    // Needed only where the two maps disagree: GenerateObjectIdMove puts object_ in the machine's
    // map and this one in the user's.
    const GUID otherObject_ = NewGuid();
    // The test executable itself. It serves as the server to register because GetModuleFileNameA
    // can give a real path for it.
    const HMODULE self_ = GetModuleHandleA(nullptr);
    std::string ini_;
    std::string mappingName_;
    // Kept here and not in the lambdas because arrange creates the manager, run uses it and
    // cleanup frees it. The same goes for memory_.
    qxtest::ManagerPtr manager_;
    std::unique_ptr<CQXGlobalMemObj> memory_;

protected:
    void SetUp() override {
        // The base comes first, since its registry arrangement must exist before anything else in
        // the test runs.
        EffectTestHost::SetUp();
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        // The process id and a new GUID keep the INI file and the mapping apart from those of
        // tests running at the same time. GlobalMemCreate depends on this: it expects a block that
        // did not exist before.
        const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + GuidText(NewGuid());
        // GetTempPathA ends its answer with a backslash, so the name is appended directly. The
        // path has to be a full one, because the profile functions look for a bare file name in
        // the Windows folder.
        ini_ = std::string(temp) + "qxsweep-" + tag + ".ini";
        mappingName_ = "qxsweep-" + tag;
    }
    void TearDown() override {
        // A manager or block left behind by a step that stopped early is freed here, while the
        // base's arrangement still stands. The base is torn down last.
        manager_.reset();
        memory_.reset();
        DeleteFileA(ini_.c_str());
        EffectTestHost::TearDown();
    }
};

using Make = Scenario (*)(FaultSweep&);
// One row of the scenario table. The name also becomes the test's name, so it must be unique and
// made of letters, digits and underscores. The function text is free of that rule, and several
// rows may share it, as the two for QXGenerateObjectID do.
struct Entry {
    const char* name;      // of the scenario
    const char* function;  // the exported function it runs
    // A function and not a finished Scenario, because the lambdas need the fixture, which exists
    // only once the test is running.
    Make make;
};

// --- registry layout -------------------------------------------------------

Scenario ConvertClassId(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        // The text form takes 38 characters, 32 hex digits, 4 hyphens and 2 braces, and the
        // terminator makes 39. The buffer fits exactly, so a result of "too small" cannot hide the
        // conversion's failure.
        char text[39];
        return static_cast<int>(QXConvertCLSIDToString(t.id_, text, sizeof text));
    };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText)};
    return s;
}

Scenario ComponentKeyName(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        // Large enough for the whole path, which leaves the failed class text as the one way for
        // this call to go wrong.
        char path[128];
        DWORD needed = kSentinel;
        return static_cast<int>(QXQueryRegistrySubKeyNameForComponent(t.id_, path, sizeof path, &needed));
    };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText)};
    return s;
}

// --- registry primitives ---------------------------------------------------

void ArrangeTree() {
    // A tree for the recursive functions: A holds no value but leads three levels down, B holds
    // only a default value, and both strings and a DWORD occur. A walk that skips keys without
    // values, stops early or ignores default values shows up in the checks.
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree", "top", "1");
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\A\\A1\\A2", "deep", "2");
    WriteDword(HKEY_LOCAL_MACHINE, "Faults\\Tree\\A\\A1", "mid", 3);
    WriteString(HKEY_LOCAL_MACHINE, "Faults\\Tree\\B", nullptr, "4");
}

Scenario GetStringValue(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam&) { WriteString(HKEY_LOCAL_MACHINE, "Faults\\Key", "v", "abc"); };
    s.run = [] {
        char buffer[16];
        DWORD needed = 0;
        return static_cast<int>(
            QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\Key", "v", buffer, sizeof buffer, &needed));
    };
    // ERROR_MORE_DATA from the open carries no size: the key cannot be read.
    s.expectations = {Nth("RegOpenKeyExA", 1, kWrite), Every(kRegistry, kTextRead)};
    s.calls = {"RegOpenKeyExA", "RegQueryValueExA"};
    return s;
}

Scenario SetStringValue(FaultSweep&) {
    Scenario s;
    s.run = [] {
        // Neither New nor Deep exists yet, so the call has to create both levels before it can
        // write.
        return static_cast<int>(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Faults\\New\\Deep", "v", "text"));
    };
    // Can hold only after a run in which nothing failed, since a refused create or write leaves no
    // value to read.
    s.check = [] { EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Faults\\New\\Deep", "v"), "text"); };
    s.expectations = {Every(kRegistry, kWrite)};
    s.calls = {"RegCreateKeyExA", "RegSetValueExA"};
    return s;
}

Scenario AddKey(FaultSweep&) {
    Scenario s;
    s.run = [] { return static_cast<int>(QXAddRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Made\\Deeper")); };
    s.check = [] { EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Faults\\Made\\Deeper")); };
    s.expectations = {Every(kRegistry, kWrite)};
    s.calls = {"RegCreateKeyExA"};
    return s;
}

Scenario DeleteValue(FaultSweep&) {
    Scenario s;
    // Written again for each repetition, because a successful run deletes the value the next one
    // needs.
    s.arrange = [](FaultSeam&) { WriteString(HKEY_LOCAL_MACHINE, "Faults\\Key", "v", "abc"); };
    s.run = [] { return static_cast<int>(QXDeleteRegistryValueName(HKEY_LOCAL_MACHINE, "Faults\\Key", "v")); };
    // Reads the raw value and not a string, so that a value left behind with another type would
    // still be noticed.
    s.check = [] { EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, "Faults\\Key", "v")); };
    s.expectations = {Every(kRegistry, kWrite)};
    s.calls = {"RegOpenKeyExA", "RegDeleteValueA"};
    return s;
}

Scenario DeleteKeyTree(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam&) { ArrangeTree(); };
    s.run = [] { return static_cast<int>(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "Faults\\Tree")); };
    s.check = [] {
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Faults\\Tree"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Faults"));
    };
    // The tree's own key found below its first level (a key missing there is missing).
    s.expectations = {Nth("RegOpenKeyExA", 2, kNamedOpen), Every(kRegistry, kWrite)};
    s.calls = {"RegOpenKeyExA", "RegEnumKeyExW", "RegDeleteKeyA"};
    return s;
}

Scenario CopyKeyTree(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam&) {
        ArrangeTree();
        WriteString(HKEY_CURRENT_USER, "Faults\\Dst", "other", "stays");
    };
    s.run = [] {
        return static_cast<int>(
            QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "Faults\\Tree", "Faults\\Dst"));
    };
    s.check = [] {
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst\\A\\A1\\A2", "deep"), "2");
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, "Faults\\Dst\\A\\A1", "mid"), 3u);
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst\\B", nullptr), "4");
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst", "top"), "1");
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Faults\\Dst", "other"), "stays");
    };
    s.expectations = {// The source below its first level.
                      Nth("RegOpenKeyExA", 2, kNamedOpen),
                      // Naming the destination: a key that does not open is named from its parent.
                      Nth("RegOpenKeyExA", 3, kOk),
                      // The destination's keys, after the source's four: one not found is made.
                      From("RegOpenKeyExA", 8, kNamedOpen), Every(kRegistry, kWrite)};
    s.calls = {"RegCreateKeyExA", "RegOpenKeyExA",    "RegQueryInfoKeyA", "RegEnumKeyExW",
               "RegEnumValueW",   "RegQueryValueExA", "RegSetValueExA"};
    return s;
}

// --- registration ----------------------------------------------------------

Scenario RegisterServer(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        return static_cast<int>(QXRegisterServer(t.self_, t.id_, "Echo", kEffectCategory, nullptr, nullptr));
    };
    s.check = [&t] {
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, t.Component(), nullptr), "Echo");
        EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, t.Component(), "File"));
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, t.Entry(), nullptr), "Echo");
    };
    // Without the module's path there is nothing to register.
    s.expectations = {Every("GetModuleFileNameA", Always(QXINTRFC_INVALID_ARGUMENT)),
                      Every("RtlStringFromGUID", kNoClassText), Every("RegOpenKeyExA", kNamedOpen), kLinkCheck,
                      Every(kRegistry, kWrite)};
    s.calls = {"GetModuleFileNameA", "RtlStringFromGUID", "RegCreateKeyExA", "RegSetValueExA"};
    return s;
}

// The second counted registration: the count is read before anything is written.
Scenario RegisterServerCounted(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        ASSERT_EQ(QXRegisterServerEx(t.self_, t.id_, "Echo", kEffectCategory, nullptr, nullptr, 1), QXINTRFC_OK);
    };
    s.run = [&t] {
        return static_cast<int>(QXRegisterServerEx(t.self_, t.id_, "Echo", kEffectCategory, nullptr, nullptr, 1));
    };
    s.check = [&t] { EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, t.Component(), "RefCount"), 2u); };
    s.expectations = {Every("GetModuleFileNameA", Always(QXINTRFC_INVALID_ARGUMENT)),
                      Every("RtlStringFromGUID", kNoClassText),
                      kLockMade,
                      kLockWait,
                      Nth("RegOpenKeyExA", 1, kCountRead),
                      Nth("RegQueryValueExA", 1, kCountRead),
                      Every("RegOpenKeyExA", kNamedOpen),
                      Every(kRegistry, kWrite)};
    s.calls = {"CreateMutexExA", "WaitForSingleObject", "RegQueryValueExA"};
    return s;
}

// The last removal: the category entry's tree opened (its first level, then
// the rest), the component key's, the component key deleted, then the entry,
// then pruning, which opens each key it prunes again.
Scenario UnregisterServer(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        ASSERT_EQ(QXRegisterServer(t.self_, t.id_, "Echo", kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
    };
    s.run = [&t] { return static_cast<int>(QXUnregisterServer(t.id_, kEffectCategory, nullptr, nullptr)); };
    s.check = [] { EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey)); };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText),
                      kLockMade,
                      kLockWait,
                      Nth("RegOpenKeyExA", 1, kCountRead),
                      Nth("RegQueryValueExA", 1, kCountRead),
                      Nth("RegOpenKeyExA", 3, kNamedOpen), Nth("RegOpenKeyExA", 5, kNamedOpen),
                      // Pruning is not reported.
                      From("RegOpenKeyExA", 6, kOk), Every("RegQueryInfoKeyA", kOk), From("RegDeleteKeyA", 3, kOk),
                      // The trees' opening and both deletions: a key that stays is a failure.
                      Every(kRegistry, kWrite)};
    s.calls = {"RegDeleteKeyA", "RegQueryInfoKeyA", "CreateMutexExA", "WaitForSingleObject"};
    return s;
}

Scenario UnregisterServerCounted(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(QXRegisterServerEx(t.self_, t.id_, "Echo", kEffectCategory, nullptr, nullptr, 1), QXINTRFC_OK);
    };
    s.run = [&t] { return static_cast<int>(QXUnregisterServer(t.id_, kEffectCategory, nullptr, nullptr)); };
    s.check = [&t] {
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, t.Component(), "RefCount"), 1u);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, t.Entry()));
    };
    // A count that cannot be read fails the removal and changes nothing.
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), kLockMade, kLockWait,
                      Nth("RegOpenKeyExA", 1, kCountRead), Nth("RegQueryValueExA", 1, kCountRead),
                      Every("RegOpenKeyExA", kNamedOpen), Every(kRegistry, kWrite)};
    return s;
}

// --- discovery -------------------------------------------------------------

void AddEffects(int count) {
    for (int i = 0; i < count; ++i) {
        // Each effect gets a fresh identifier and a name that contains it, such as "Effect "
        // followed by the GUID text. QueriedEffects can therefore check that a listed name belongs
        // to the identifier listed with it, whatever the order.
        const GUID id = NewGuid();
        WriteString(HKEY_LOCAL_MACHINE, CategoryEntry(kEffectCategory, GuidText(id)), nullptr, "");
        WriteString(HKEY_LOCAL_MACHINE, qxtest::ComponentKey(GuidText(id)), nullptr, "Effect " + GuidText(id));
    }
}

// Outcome: the result code, or 100 plus the members listed.
Scenario EnumComponents(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam&) { AddEffects(3); };
    s.run = [] {
        // Room for four with three registered, so a full array never enters into the outcome.
        CLSID members[4];
        // Carries the capacity in and the number of members out.
        DWORD count = 4;
        QXINTRFCRESULT result = QXEnumComponents(kEffectCategory, members, &count);
        // A failed call must leave the count at the 4 it was given. If the count was changed, -1
        // is returned, which matches no expected outcome.
        if (result != QXINTRFC_OK) return count == 4 ? static_cast<int>(result) : -1;
        // Adding 100 makes the number of members part of the outcome: all three give 103, and one
        // entry that does not convert gives 102, although the result code is OK in both cases.
        return 100 + static_cast<int>(count);
    };
    s.success = 103;
    // An entry whose name does not convert is left out.
    s.expectations = {Every("RtlGUIDFromString", Always(102)), Every(kRegistry, Always(QXINTRFC_NOT_FOUND))};
    return s;
}

Scenario FriendlyName(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteString(HKEY_LOCAL_MACHINE, t.Component(), nullptr, "Echo"); };
    s.run = [&t] {
        char name[32];
        DWORD needed = kSentinel;
        QXINTRFCRESULT result = QXGetComponentFriendlyName(t.id_, name, sizeof name, &needed);
        // Success has to bring the exact name and leave the size output alone, so the sentinel
        // must still be there.
        if (result == QXINTRFC_OK && (std::strcmp(name, "Echo") != 0 || needed != kSentinel)) return -1;
        // Only "too small" has a size to report. Any other failure that writes one would mislead a
        // caller into trying again with a larger buffer.
        if (result != QXINTRFC_OK && result != QXINTRFC_BUFFER_TOO_SMALL && needed != kSentinel) return -2;
        return static_cast<int>(result);
    };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), Every(kRegistry, kFriendlyName)};
    return s;
}

// --- instantiation ---------------------------------------------------------

// A bare file name, so the host folder is put in front of it.
Scenario CreateInstance(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteString(HKEY_LOCAL_MACHINE, t.Component(), "File", kComponentModule); };
    s.run = [&t] {
        IUnknown* object = reinterpret_cast<IUnknown*>(0xdeadbeef);
        QXINTRFCRESULT result =
            QXCreateInstance(t.id_, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (result != QXINTRFC_OK) return object ? -1 : static_cast<int>(result);
        if (!object) return -2;
        object->Release();
        return static_cast<int>(result);
    };
    s.cleanup = [] { QXFreeUnusedLibraries(); };
    s.expectations = {
        Every("RtlStringFromGUID", kNoClassText),
        Every(kRegistry, kFileRead),
        // Without the host's folder a bare name names no file: it never goes
        // to the loader's own search.
        Every("GetModuleFileNameA", Always(QXINTRFC_NOT_FOUND)),
        Every("LoadLibraryExA", Always(QXINTRFC_LOAD_LIBRARY_FAILED)),
        Every("GetProcAddress", Always(QXINTRFC_ENTRY_POINT_MISSING)),
    };
    s.calls = {"GetModuleFileNameA", "LoadLibraryExA", "GetProcAddress"};
    return s;
}

// Outcome: 1 while the module stays loaded, 0 once it is freed.
Scenario FreeUnusedLibraries(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        // The full path spares this scenario the folder and join calls that CreateInstance covers,
        // leaving only the unloading to look at.
        WriteString(HKEY_LOCAL_MACHINE, t.Component(), "File", t.BinPath(kComponentModule));
        IUnknown* object = nullptr;
        ASSERT_EQ(QXCreateInstance(t.id_, nullptr, 0, IID_IUnknown, reinterpret_cast<void**>(&object)), QXINTRFC_OK);
        // Makes the module unused but leaves it loaded, which is the state the run starts from.
        object->Release();
    };
    s.run = [] {
        QXFreeUnusedLibraries();
        // The outcome comes from the loader and not from the function. GetModuleHandleA adds no
        // reference, so asking does not keep the module loaded.
        return GetModuleHandleA(kComponentModule) ? 1 : 0;
    };
    // An entry that cannot be freed stays for the next call, which frees it.
    s.cleanup = [] {
        QXFreeUnusedLibraries();
        EXPECT_EQ(GetModuleHandleA(kComponentModule), nullptr);
    };
    // Both failures keep the module in memory: without the lookup it cannot be asked whether it
    // may go, and a refused FreeLibrary leaves it where it is.
    s.expectations = {Every("GetProcAddress", Always(1)), Every("FreeLibrary", Always(1))};
    s.calls = {"GetProcAddress", "FreeLibrary"};
    return s;
}

// --- property values -------------------------------------------------------

const DWORD kLevel = 7;

// The client's name becomes the last key of the settings path, which is why the object scenarios
// look below "User Settings\\Mixer". The rest of the structure is zero.
QXCLIENTID Mixer() {
    QXCLIENTID client = {};
    strcpy(client.clientName, "Mixer");
    return client;
}

// -1 for a read that claims success with the wrong value, type or size.
int CheckedRead(QXINTRFCRESULT result, QXVALUETYPE type, DWORD size, const BYTE* bytes) {
    // A failure passes through with its own code and the outputs are not examined, since a failed
    // read need not have filled them.
    if (result != QXINTRFC_OK) return static_cast<int>(result);
    DWORD value = 0;
    // Copied byte by byte because the buffer is a plain byte array with no promise of DWORD
    // alignment.
    memcpy(&value, bytes, sizeof value);
    // All three must agree: the DWORD type, a size of 4 and the value 7. Otherwise the failure
    // message prints what did arrive, which the bare -1 could not tell.
    if (type == QXVALUETYPE_DWORD && size == sizeof value && value == kLevel) return 0;
    ADD_FAILURE() << "type " << type << " size " << size << " value " << value;
    return -1;
}

Scenario SaveComponentProperty(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        return static_cast<int>(
            QXSaveComponentPropertyValue(t.id_, "level", QXVALUETYPE_DWORD, &kLevel, sizeof kLevel));
    };
    s.check = [&t] { EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, t.Component(), "level"), kLevel); };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), Every("RegOpenKeyExA", kNamedOpen),
                      Every(kRegistry, kWrite)};
    return s;
}

Scenario RetrieveComponentProperty(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteDword(HKEY_LOCAL_MACHINE, t.Component(), "level", kLevel); };
    s.run = [&t] {
        // Twice the size of the value, so a reported size of 4 must come from the value and cannot
        // be an echo of the buffer's size.
        BYTE buffer[8];
        DWORD size = kSentinel;
        // Starts as a type other than the expected one, so CheckedRead notices when a successful
        // call forgets to set it.
        QXVALUETYPE type = QXVALUETYPE_OTHER;
        QXINTRFCRESULT result = QXRetrieveComponentPropertyValue(t.id_, "level", &type, buffer, sizeof buffer, &size);
        return CheckedRead(result, type, size, buffer);
    };
    // The write table serves this read too: an injected ERROR_MORE_DATA is reported as a registry
    // error here and not as a buffer that is too small.
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), Every(kRegistry, kWrite)};
    return s;
}

Scenario SaveObjectProperty(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        return static_cast<int>(QXSaveObjectPropertyValue(t.id_, t.object_, Mixer(), TRUE, "level",
                                                          QXVALUETYPE_DWORD, &kLevel, sizeof kLevel));
    };
    s.check = [&t] {
        EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, t.ObjectPath(t.object_) + "\\User Settings\\Mixer", "level"), kLevel);
    };
    s.expectations = {Nth("RtlStringFromGUID", 1, kNoClassText),
                      Nth("RtlStringFromGUID", 2, Always(QXINTRFC_OBJID_TO_TEXT_FAILED)),
                      Every("RegOpenKeyExA", kNamedOpen), Every(kRegistry, kWrite)};
    return s;
}

Scenario RetrieveObjectProperty(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        WriteDword(HKEY_CURRENT_USER, t.ObjectPath(t.object_) + "\\User Settings\\Mixer", "level", kLevel);
    };
    s.run = [&t] {
        BYTE buffer[8];
        DWORD size = kSentinel;
        QXVALUETYPE type = QXVALUETYPE_OTHER;
        QXINTRFCRESULT result = QXRetrieveObjectPropertyValue(t.id_, t.object_, Mixer(), TRUE, FALSE, "level", &type,
                                                              buffer, sizeof buffer, &size);
        return CheckedRead(result, type, size, buffer);
    };
    s.expectations = {Nth("RtlStringFromGUID", 1, kNoClassText),
                      Nth("RtlStringFromGUID", 2, Always(QXINTRFC_OBJID_TO_TEXT_FAILED)), Every(kRegistry, kWrite)};
    return s;
}

// Only builds text from the two identifiers and the client's name. No registry key is opened, so
// the conversions are the only rows.
Scenario ObjectSettingsKeyName(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        char path[256];
        DWORD needed = kSentinel;
        return static_cast<int>(
            QXQueryRegistrySubKeyNameForObjectSettings(t.id_, t.object_, Mixer(), FALSE, path, sizeof path, &needed));
    };
    s.expectations = {Nth("RtlStringFromGUID", 1, kNoClassText),
                      Nth("RtlStringFromGUID", 2, Always(QXINTRFC_OBJID_TO_TEXT_FAILED))};
    return s;
}

// --- object identifiers ----------------------------------------------------

// A new name: whichever map takes the identifier, the call succeeds.
Scenario GenerateObjectId(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        GUID id = GUID_NULL;
        QXINTRFCRESULT result = QXGenerateObjectID(t.id_, "Preset", &id, FALSE);
        if (result != QXINTRFC_OK) return static_cast<int>(result);
        const bool stored = IsEqualGUID(t.MapEntry(HKEY_LOCAL_MACHINE, "Preset"), id) ||
                            IsEqualGUID(t.MapEntry(HKEY_CURRENT_USER, "Preset"), id);
        return !IsEqualGUID(id, GUID_NULL) && stored ? 0 : -1;
    };
    s.check = [&t] { EXPECT_FALSE(IsEqualGUID(t.MapEntry(HKEY_LOCAL_MACHINE, "Preset"), GUID_NULL)); };
    // ole32 is bound before the lock; a binding refused there is tried again
    // by the call itself.
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), kLockMade, kLockWait,
                      Every("CoCreateGuid", Always(QXINTRFC_REGISTRY_ERROR)), BindingLoad(kOk), BindingPin(kOk),
                      BindingLookup(kOk), Every(kRegistry, kOk)};
    s.calls = {"CreateMutexExA", "WaitForSingleObject"};
    return s;
}

// The maps disagree: the user's settings move to the machine's identifier.
// Outcome -1: an identifier neither map held; -2: the user's settings lost.
Scenario GenerateObjectIdMove(FaultSweep& t) {
    Scenario s;
    const std::string from = t.ObjectPath(t.otherObject_) + "\\User Settings\\Mixer";
    const std::string to = t.ObjectPath(t.object_) + "\\User Settings\\Mixer";
    s.arrange = [&t, from](FaultSeam&) {
        WriteRaw(HKEY_LOCAL_MACHINE, t.MapPath(), "Preset", REG_BINARY, &t.object_, sizeof(GUID));
        WriteRaw(HKEY_CURRENT_USER, t.MapPath(), "Preset", REG_BINARY, &t.otherObject_, sizeof(GUID));
        WriteString(HKEY_CURRENT_USER, from, "gain", "user's");
        WriteString(HKEY_CURRENT_USER, from + "\\Deep", "pan", "user's");
    };
    s.run = [&t, from, to] {
        GUID id = GUID_NULL;
        QXINTRFCRESULT result = QXGenerateObjectID(t.id_, "Preset", &id, FALSE);
        if (result != QXINTRFC_OK) return static_cast<int>(result);
        if (!IsEqualGUID(id, t.object_) && !IsEqualGUID(id, t.otherObject_)) return -1;
        auto whole = [](const std::string& path) {
            return ReadString(HKEY_CURRENT_USER, path, "gain") && ReadString(HKEY_CURRENT_USER, path + "\\Deep", "pan");
        };
        return whole(from) || whole(to) ? 0 : -2;
    };
    s.check = [&t, from, to] {
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, to + "\\Deep", "pan"), "user's");
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, t.ObjectPath(t.otherObject_)));
    };
    // Only the class text is reported; a failed move or promotion is not,
    // nor a failed binding of ole32 before the lock, which a move does not use.
    s.expectations = {Nth("RtlStringFromGUID", 1, kNoClassText), From("RtlStringFromGUID", 2, kOk), kLockMade,
                      kLockWait, BindingLoad(kOk), BindingPin(kOk), BindingLookup(kOk), Every(kRegistry, kOk)};
    s.calls = {"RegCreateKeyExA", "RegEnumKeyExW", "RegEnumValueW", "RegDeleteValueA", "RegDeleteKeyA"};
    return s;
}

Scenario GetObjectKey(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        // Only the machine's map gets the entry, so a match has to come from there and a search
        // that goes on to the user's map finds nothing.
        WriteRaw(HKEY_LOCAL_MACHINE, t.MapPath(), "Preset", REG_BINARY, &t.object_, sizeof(GUID));
    };
    s.run = [&t] {
        char name[32];
        DWORD needed = kSentinel;
        QXINTRFCRESULT result = QXGetObjectKey(t.id_, t.object_, name, sizeof name, &needed);
        // Success must give the entry's name and leave the size output as it was.
        if (result == QXINTRFC_OK && (std::strcmp(name, "Preset") != 0 || needed != kSentinel)) return -1;
        return static_cast<int>(result);
    };
    // A failed enumeration ends the search of the machine's map without a
    // match, and the user's map has none either.
    s.expectations = {Every("RtlStringFromGUID", kNoClassText),
                      Every("RegEnumValueA", Always(QXINTRFC_REGISTRY_ERROR)),
                      Every(kRegistry, {QXINTRFC_BUFFER_TOO_SMALL, QXINTRFC_ACCESS_DENIED, QXINTRFC_REGISTRY_ERROR})};
    return s;
}

// --- INI files -------------------------------------------------------------

void WriteIni(const FaultSweep& t) {
    // Three entries that show how far a deletion reaches: removing k from S must leave "other",
    // and removing S must leave T, which also has a k.
    WritePrivateProfileStringA("S", "k", "v", t.ini_.c_str());
    WritePrivateProfileStringA("S", "other", "w", t.ini_.c_str());
    WritePrivateProfileStringA("T", "k", "x", t.ini_.c_str());
}

Scenario SetIniValue(FaultSweep& t) {
    Scenario s;
    // The file does not exist yet, so the write has to create it along with the section.
    s.run = [&t] { return static_cast<int>(QXSetIniFileStringValueData(t.ini_.c_str(), "S", "k", "new")); };
    s.check = [&t] { EXPECT_EQ(t.IniValue("S", "k"), "new"); };
    s.expectations = {Every("WritePrivateProfileStringA", kIniWrite)};
    return s;
}

Scenario GetIniValue(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteIni(t); };
    s.run = [&t] {
        char text[16];
        DWORD needed = kSentinel;
        QXINTRFCRESULT result = QXGetIniFileStringValueData(t.ini_.c_str(), "S", "k", text, sizeof text, &needed);
        if (result == QXINTRFC_OK && (std::strcmp(text, "v") != 0 || needed != kSentinel)) return -1;
        // A failed read has no size to offer and must leave the output alone.
        if (result != QXINTRFC_OK && needed != kSentinel) return -2;
        return static_cast<int>(result);
    };
    s.expectations = {Every("GetPrivateProfileStringA", kIniRead)};
    return s;
}

Scenario GetIniKeyNames(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteIni(t); };
    s.run = [&t] {
        char list[32];
        DWORD needed = kSentinel;
        QXINTRFCRESULT result = QXGetIniFileKeyNames(t.ini_.c_str(), "S", list, sizeof list, &needed);
        // The list is names that each end in a null, with one more null at the end: "k" and its
        // null, "other" and its null, then the last, 1+1+5+1+1 = 9 bytes. The literal's own
        // terminator supplies the ninth. A string comparison would stop after "k".
        if (result == QXINTRFC_OK && std::memcmp(list, "k\0other\0", 9) != 0) return -1;
        if (result != QXINTRFC_OK && needed != kSentinel) return -2;
        return static_cast<int>(result);
    };
    s.expectations = {Every("GetPrivateProfileStringA", kIniRead)};
    return s;
}

Scenario DeleteIniKey(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteIni(t); };
    s.run = [&t] { return static_cast<int>(QXDeleteIniFileKeyName(t.ini_.c_str(), "S", "k")); };
    s.check = [&t] {
        // The default text comes back only if the key itself is gone. A key that was merely
        // emptied would give an empty string.
        EXPECT_EQ(t.IniValue("S", "k"), "<none>");
        EXPECT_EQ(t.IniValue("S", "other"), "w");
    };
    s.expectations = {Every("WritePrivateProfileStringA", kIniWrite)};
    return s;
}

Scenario DeleteIniSection(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) { WriteIni(t); };
    s.run = [&t] { return static_cast<int>(QXDeleteIniFileSectionName(t.ini_.c_str(), "S")); };
    s.check = [&t] {
        EXPECT_EQ(t.IniValue("S", "other"), "<none>");
        // T has a key of the same name as S, so this also shows that the deletion went by section.
        EXPECT_EQ(t.IniValue("T", "k"), "x");
    };
    s.expectations = {Every("WritePrivateProfileStringA", kIniWrite)};
    return s;
}

// --- timing ----------------------------------------------------------------

// Outcome 1: started and stopped; 0: the start failed; 2: the stop failed
// and left `elapsed` alone; 3 and 4: `elapsed` written when it should not
// have been, or not written when it should.
Scenario MeasureTiming(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam& seam) {
        // No box to wait for, and no log file outside the test's reach.
        seam.Replace("MessageBoxA", reinterpret_cast<void*>(&ClosedAtOnce));
        seam.Replace("WritePrivateProfileStringA", reinterpret_cast<void*>(&LogWritten));
    };
    s.run = [] {
        // Filled by the starting call and handed back unchanged to the stopping one, which needs
        // both to work out the elapsed time.
        LARGE_INTEGER frequency, start;
        unsigned long elapsed = kSentinel;
        if (!QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr)) return 0;
        // A stop that fails must not leave a made-up time behind: an untouched sentinel gives 2,
        // anything else gives 3.
        if (!QXMeasureTiming(0, &frequency, &start, &elapsed, "Sweep", "sweep")) return elapsed == kSentinel ? 2 : 3;
        // A successful stop that leaves the sentinel in place has reported no time, which gives 4.
        return elapsed == kSentinel ? 4 : 1;
    };
    // Zero already stands for a start that failed, so the good outcome has to be named.
    s.success = 1;
    // A box or a log entry that fails is ignored.
    s.expectations = {Every("QueryPerformanceFrequency", Always(0)), Nth("QueryPerformanceCounter", 1, Always(0)),
                      Nth("QueryPerformanceCounter", 2, Always(2)), Every("MessageBoxA", Always(1)),
                      BindingLoad(Always(1)), BindingPin(Always(1)), BindingLookup(Always(1)),
                      Every("WritePrivateProfileStringA", Always(1))};
    s.calls = {"QueryPerformanceFrequency", "QueryPerformanceCounter", "MessageBoxA", "WritePrivateProfileStringA"};
    return s;
}

// --- self-registration -----------------------------------------------------

const std::string kModuleKey = qxtest::ComponentKey(qxtest::kModuleClassIdText);

Scenario RegisterSelf(FaultSweep&) {
    Scenario s;
    s.run = [] { return static_cast<int>(DllRegisterServer()); };
    s.check = [] { EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kModuleKey, nullptr), "Ambrel Effect Manager"); };
    s.expectations = {Every("GetModuleFileNameA", Always(QXINTRFC_INVALID_ARGUMENT)),
                      Every("RtlStringFromGUID", kNoClassText), Every("RegOpenKeyExA", kNamedOpen),
                      Every(kRegistry, kWrite)};
    return s;
}

Scenario UnregisterSelf(FaultSweep&) {
    Scenario s;
    s.arrange = [](FaultSeam&) { ASSERT_EQ(DllRegisterServer(), QXINTRFC_OK); };
    s.run = [] { return static_cast<int>(DllUnregisterServer()); };
    s.check = [] { EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kModuleKey)); };
    s.expectations = {Every("RtlStringFromGUID", kNoClassText), kLockMade, kLockWait,
                      Nth("RegOpenKeyExA", 1, kCountRead), Nth("RegQueryValueExA", 1, kCountRead),
                      Nth("RegOpenKeyExA", 3, kNamedOpen),
                      // Pruning is not reported; it finds "Category" missing level by level.
                      From("RegOpenKeyExA", 4, kOk), Every("RegQueryValueExW", kOk), Every("RegQueryInfoKeyA", kOk),
                      From("RegDeleteKeyA", 2, kOk), Every(kRegistry, kWrite)};
    return s;
}

// --- shared memory ---------------------------------------------------------

// Outcome: 0 for a usable block, else the error reported (-1: none).
Scenario GlobalMemCreate(FaultSweep& t) {
    Scenario s;
    s.run = [&t] {
        t.memory_ = std::make_unique<CQXGlobalMemObj>();
        int existed = -1;
        unsigned long error = 0;
        auto* view = static_cast<volatile char*>(t.memory_->Create(4096, t.mappingName_.c_str(), &existed, &error));
        if (!view) return error ? static_cast<int>(error) : -1;
        view[4095] = 1;
        return existed == 0 && error == 0 ? 0 : -2;
    };
    s.cleanup = [&t] {
        if (t.memory_) t.memory_->Destroy(nullptr);
        t.memory_.reset();
    };
    // Without the caller's user there is no security for the block, and
    // without the block's size no view of it: nothing is made.
    s.expectations = {Every("OpenThreadToken", kEchoError),    Every("OpenProcessToken", kEchoError),
                      Every("GetTokenInformation", kEchoError), Every("CreateFileMappingA", kEchoError),
                      Every("NtQuerySection", kEchoError),      Every("MapViewOfFileEx", kEchoError)};
    s.calls = {"OpenThreadToken", "OpenProcessToken", "GetTokenInformation", "CreateFileMappingA", "NtQuerySection",
               "MapViewOfFileEx"};
    return s;
}

// A view that cannot be unmapped stays mapped for a later Destroy.
Scenario GlobalMemDestroy(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        t.memory_ = std::make_unique<CQXGlobalMemObj>();
        // Passes null for both outputs, so this also exercises Create with a caller that wants
        // neither.
        ASSERT_NE(t.memory_->Create(4096, t.mappingName_.c_str(), nullptr, nullptr), nullptr);
    };
    s.run = [&t] {
        unsigned long error = 0;
        // Success together with an error number contradicts itself and gives -2.
        if (t.memory_->Destroy(&error)) return error == 0 ? 0 : -2;
        return error ? static_cast<int>(error) : -1;
    };
    s.cleanup = [&t] {
        // After a failed unmapping the block is still mapped, and this second call is what frees
        // it. After a good run there is nothing left for it to do.
        t.memory_->Destroy(nullptr);
        t.memory_.reset();
    };
    s.expectations = {Every("UnmapViewOfFile", kEchoError)};
    s.calls = {"UnmapViewOfFile", "CloseHandle"};
    return s;
}

// --- message queue ---------------------------------------------------------

// The framework's queue destructor closes what the copy holds; the seam does
// not see that, so the run checks that the handle is gone. Outcome 1: the
// copy has no event (its duplicate failed); -1: entries differ; -2: the
// copy's event handle outlived the copy.
int AfterCopies(HANDLE event, int outcome) {
    // GetHandleInformation fails for a closed handle, so its success means that the handle is
    // still open. Nothing that opens a handle may come between the end of the copy's scope and
    // this call, because Windows can give the same number out again. A null event skips the
    // question.
    DWORD flags = 0;
    return event && GetHandleInformation(event, &flags) ? -2 : outcome;
}

Scenario QueueCopy(FaultSweep&) {
    Scenario s;
    s.run = [] {
        // Declared outside the inner block, so the handle's number is still known after the queues
        // that owned it are destroyed.
        HANDLE event = nullptr;
        int outcome = 0;
        {
            ambrel::MessageQueue source;
            source.PushEntry(1);
            source.PushEntry(2);
            ambrel::MessageQueue copy(source);
            // Locks and unlocks the copy once to show that it has a working lock of its own, and
            // did not merely take over the bytes of the source's lock.
            copy.LockQueue();
            copy.UnlockQueue();
            event = copy.GetQueueActiveEvent();
            // Differing entries count first and give -1. With equal entries, a copy that has an
            // event gives 0 and one without gives 1.
            outcome = copy.GetEntries() != source.GetEntries() ? -1 : event ? 0 : 1;
        }
        return AfterCopies(event, outcome);
    };
    s.handlesClosedElsewhere = true;
    s.expectations = {Every("DuplicateHandle", Always(1))};
    s.calls = {"DuplicateHandle"};
    return s;
}

// Outcome 2: the duplicate failed and the target kept its own entries and event.
Scenario QueueAssignment(FaultSweep&) {
    Scenario s;
    s.run = [] {
        HANDLE event = nullptr;
        int outcome = 0;
        {
            ambrel::MessageQueue source, target;
            for (DWORD entry : {1, 2, 3}) source.PushEntry(entry);
            target.PushEntry(9);
            const std::list<ambrel::MessageQueue::Entry> own = target.GetEntries();
            HANDLE ownEvent = target.GetQueueActiveEvent();
            target = source;
            target.LockQueue();
            target.UnlockQueue();
            event = target.GetQueueActiveEvent();
            if (target.GetEntries() == source.GetEntries())
                outcome = event && event != ownEvent ? 0 : 1;
            else
                outcome = target.GetEntries() == own && event == ownEvent ? 2 : -1;
        }
        return AfterCopies(event, outcome);
    };
    s.handlesClosedElsewhere = true;
    s.expectations = {Every("DuplicateHandle", Always(2))};
    s.calls = {"DuplicateHandle", "CloseHandle"};
    return s;
}

// --- effect manager --------------------------------------------------------

// Outcome: ten times the effects listed plus those listed with their name;
// -1 for no reply.
int QueriedEffects(FaultSweep& t) {
    ambrel::EffectQueryMessage request;
    // The reply belongs to the caller and is freed when this function returns. The request stays
    // on the stack.
    std::unique_ptr<ambrel::CMessage> reply(t.manager_->MessageReceiver(&request));
    // Covers two cases at once: a null reply stays null, and a reply of another type becomes null.
    auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    if (!effects) return -1;
    int listed = 0, named = 0;
    std::string name;
    GUID id;
    for (bool more = effects->GetFirstEffect(name, id); more; more = effects->GetNextEffect(name, id)) {
        ++listed;
        // Compares with the name AddEffects gave to this very identifier, so names that were
        // swapped between effects do not count.
        if (name == "Effect " + GuidText(id)) ++named;
    }
    // Three effects with their names give 33. One name that cannot be read gives 32, and one entry
    // that does not convert loses both its place and its name, giving 22.
    return 10 * listed + named;
}

// A failure that keeps the listing from being kept (the compare function,
// the event, the watched key, its notification) only makes it read uncached.
Scenario EffectQuery(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        AddEffects(3);
        t.manager_ = t.CreateManager();
        ASSERT_NE(t.manager_, nullptr);
    };
    s.run = [&t] { return QueriedEffects(t); };
    s.cleanup = [&t] { t.manager_.reset(); };
    s.success = 33;
    s.expectations = {Every("GetProcAddress", Always(33)), Every("CreateEventA", Always(33)),
                      Every("RegNotifyChangeKeyValue", Always(33)),
                      // The watched key; the library's own key, whose setting
                      // unread keeps the listing; then the category: no reply.
                      Nth("RegOpenKeyExA", 1, Always(33)), Nth("RegOpenKeyExA", 2, Always(33)),
                      Nth("RegOpenKeyExA", 3, Always(-1)),
                      // A component key opened as itself: not found is no
                      // name; another failure has it read through links, as
                      // a read does, which finds the name.
                      From("RegOpenKeyExA", 4, {33, 33, 33, 32}),
                      Every("RegEnumKeyExW", Always(-1)),
                      // An entry that does not convert is left out.
                      Every("RtlGUIDFromString", Always(22)),
                      // A name that cannot be read is an empty name.
                      Every(kRegistry, Always(32))};
    s.calls = {"RtlGUIDFromString", "CreateEventA", "GetProcAddress", "RegNotifyChangeKeyValue"};
    return s;
}

// The query again with nothing changed: the kept listing, unless HKLM cannot
// be opened again to confirm it, which reads it anew.
Scenario EffectQueryKept(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        AddEffects(3);
        t.manager_ = t.CreateManager();
        ASSERT_NE(t.manager_, nullptr);
        ASSERT_EQ(QueriedEffects(t), 33);
    };
    s.run = [&t] { return QueriedEffects(t); };
    s.cleanup = [&t] { t.manager_.reset(); };
    s.success = 33;
    // The notifications' check and the confirming opens of HKLM's key and
    // the category failing read the listing again. Wine signals no DACL, so
    // each component key is opened as a read opens it: one that does not
    // open has no name, as a read gives it.
    s.expectations = {Every("WaitForMultipleObjects", Always(33)), Nth("RegOpenKeyExA", 1, Always(33)),
                      Nth("RegOpenKeyExA", 2, Always(33)), From("RegOpenKeyExA", 3, Always(32))};
    s.calls = {"WaitForMultipleObjects", "RegOpenKeyExA"};
    return s;
}

// Outcome: 1 for a reply with a filter, 0 for one without, -1 for no reply.
int RequestedFilter(FaultSweep& t, const GUID& id) {
    bool replied = false;
    qxtest::FilterPtr filter = t.RequestFilter(*t.manager_, id, "Echo", &replied);
    // Tells a reply without a filter from no reply at all, since a failed creation must still be
    // answered.
    return !replied ? -1 : filter ? 1 : 0;
}

Scenario FrameworkFilter(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        // The class name sends the request down the framework's way, and the full path to the
        // module makes the folder lookup unnecessary.
        WriteString(HKEY_LOCAL_MACHINE, t.Component(), "Class Name", "CTestFilterA");
        WriteString(HKEY_LOCAL_MACHINE, t.Component(), "File", t.BinPath(kFilterModule));
        t.manager_ = t.CreateManager();
        ASSERT_NE(t.manager_, nullptr);
    };
    s.run = [&t] { return RequestedFilter(t, t.id_); };
    s.cleanup = [&t] { t.manager_.reset(); };
    s.success = 1;
    // Without a class name the DirectShow way is taken, which knows no such class.
    s.expectations = {Every("RtlStringFromGUID", Always(0)), Every(kRegistry, Always(0)),
                      Every("LoadLibraryExA", Always(0))};
    s.calls = {"LoadLibraryExA"};
    return s;
}

Scenario DirectShowFilter(FaultSweep& t) {
    Scenario s;
    s.arrange = [&t](FaultSeam&) {
        t.manager_ = t.CreateManager();
        ASSERT_NE(t.manager_, nullptr);
    };
    // This class has no entry in the scratch registry, so no class name is found and the filter is
    // created through COM. That is why a registry failure changes nothing and the outcome stays 1.
    s.run = [&t] { return RequestedFilter(t, qxtest::kNullRenderer); };
    s.cleanup = [&t] { t.manager_.reset(); };
    s.success = 1;
    // The class name is missing anyway; without the class text no key path
    // is built and nothing is created.
    s.expectations = {Every("RtlStringFromGUID", Always(0)), Every(kRegistry, Always(1)),
                      Every("CoCreateInstance", Always(0)), BindingLoad(Always(0)), BindingPin(Always(0)),
                      BindingLookup(Always(0))};
    s.calls = {"CoCreateInstance", "LoadLibraryExW"};
    return s;
}

// One test is made from each row. A new scenario runs only once it is listed here.
const Entry kScenarios[] = {
    {"QXConvertCLSIDToString", "QXConvertCLSIDToString", ConvertClassId},
    {"QXQueryRegistrySubKeyNameForComponent", "QXQueryRegistrySubKeyNameForComponent", ComponentKeyName},
    {"QXGetRegistryStringValueData", "QXGetRegistryStringValueData", GetStringValue},
    {"QXSetRegistryStringValueData", "QXSetRegistryStringValueData", SetStringValue},
    {"QXAddRegistryKey", "QXAddRegistryKey", AddKey},
    {"QXDeleteRegistryValueName", "QXDeleteRegistryValueName", DeleteValue},
    {"QXDeleteRegistryKey", "QXDeleteRegistryKey", DeleteKeyTree},
    {"QXCopyRegistryKey", "QXCopyRegistryKey", CopyKeyTree},
    {"QXRegisterServer", "QXRegisterServer", RegisterServer},
    {"QXRegisterServerEx", "QXRegisterServerEx", RegisterServerCounted},
    {"QXUnregisterServer", "QXUnregisterServer", UnregisterServer},
    {"QXUnregisterServer_Counted", "QXUnregisterServer", UnregisterServerCounted},
    {"QXEnumComponents", "QXEnumComponents", EnumComponents},
    {"QXGetComponentFriendlyName", "QXGetComponentFriendlyName", FriendlyName},
    {"QXCreateInstance", "QXCreateInstance", CreateInstance},
    {"QXFreeUnusedLibraries", "QXFreeUnusedLibraries", FreeUnusedLibraries},
    {"QXSaveComponentPropertyValue", "QXSaveComponentPropertyValue", SaveComponentProperty},
    {"QXRetrieveComponentPropertyValue", "QXRetrieveComponentPropertyValue", RetrieveComponentProperty},
    {"QXSaveObjectPropertyValue", "QXSaveObjectPropertyValue", SaveObjectProperty},
    {"QXRetrieveObjectPropertyValue", "QXRetrieveObjectPropertyValue", RetrieveObjectProperty},
    {"QXQueryRegistrySubKeyNameForObjectSettings", "QXQueryRegistrySubKeyNameForObjectSettings", ObjectSettingsKeyName},
    {"QXGenerateObjectID", "QXGenerateObjectID", GenerateObjectId},
    {"QXGenerateObjectID_Move", "QXGenerateObjectID", GenerateObjectIdMove},
    {"QXGetObjectKey", "QXGetObjectKey", GetObjectKey},
    {"QXSetIniFileStringValueData", "QXSetIniFileStringValueData", SetIniValue},
    {"QXGetIniFileStringValueData", "QXGetIniFileStringValueData", GetIniValue},
    {"QXGetIniFileKeyNames", "QXGetIniFileKeyNames", GetIniKeyNames},
    {"QXDeleteIniFileKeyName", "QXDeleteIniFileKeyName", DeleteIniKey},
    {"QXDeleteIniFileSectionName", "QXDeleteIniFileSectionName", DeleteIniSection},
    {"QXMeasureTiming", "QXMeasureTiming", MeasureTiming},
    {"DllRegisterServer", "DllRegisterServer", RegisterSelf},
    {"DllUnregisterServer", "DllUnregisterServer", UnregisterSelf},
    {"CQXGlobalMemObj_Create", "CQXGlobalMemObj::Create", GlobalMemCreate},
    {"CQXGlobalMemObj_Destroy", "CQXGlobalMemObj::Destroy", GlobalMemDestroy},
    {"MessageQueue_Copy", "MessageQueue::MessageQueue(const MessageQueue&)", QueueCopy},
    {"MessageQueue_Assignment", "MessageQueue::operator=", QueueAssignment},
    {"CEffectManager_EffectQuery", "CEffectManager::MessageReceiver", EffectQuery},
    {"CEffectManager_EffectQueryKept", "CEffectManager::MessageReceiver", EffectQueryKept},
    {"CEffectManager_FrameworkFilter", "CEffectManager::MessageReceiver", FrameworkFilter},
    {"CEffectManager_DirectShowFilter", "CEffectManager::MessageReceiver", DirectShowFilter},
};

// The test framework finds this through the argument's namespace and uses it in its messages,
// where it would otherwise print the structure's bytes. It has to stay in the same namespace as
// Entry.
void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.name; }

// In the base list Entry is the structure. Inside the class the same name finds the inherited
// FaultSweep::Entry() first, so code added there must write struct Entry for the type.
class ExportedFunctions : public FaultSweep, public ::testing::WithParamInterface<Entry> {};

TEST_P(ExportedFunctions, EveryFailingCallGivesTheTabulatedOutcomeAndGivesEverythingBack) {
    // Built only now, after SetUp, because some scenarios work out their paths from the fixture as
    // they are made.
    Scenario scenario = GetParam().make(*this);
    scenario.name = GetParam().name;
    scenario.function = GetParam().function;
    // Reset is handed over so that repetitions start from the same empty registry and INI file. A
    // scenario's arrange step must therefore create all that its run needs.
    Sweep(scenario, [this] { Reset(); });
}

INSTANTIATE_TEST_SUITE_P(FaultSweep, ExportedFunctions, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
