/*
 * Checks the fault seam from the outside: each test installs a FaultSeam on a module, plans
 * failures or replacements, calls platform functions through that module's imports, and compares
 * results, call counts and resource balances. Registry and GUID tests go through the library's
 * exported functions, while kernel, loader and clock tests hook this executable's own imports and
 * call the platform directly. Only one seam can exist at a time, so each lives in a test body or a
 * narrower scope and its destructor restores the imports.
 */
#include "testing/fault_seam.h"

#include "QXServices.h"
#include "testing/fault_seam_imports.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxtest::FaultSeam;

class FaultSeamTest : public qxtest::RegistrySandbox {
protected:
    void SetUp() override {
        // The base set-up comes first so that the value is written inside the sandbox.
        RegistrySandbox::SetUp();
        qxtest::WriteString(HKEY_LOCAL_MACHINE, "A", "v", "abc");
    }

    static QXINTRFCRESULT Read() {
        // The value needs 4 bytes with its terminator, so 16 are plenty and a too-small result can
        // come only from a planned error.
        char buffer[16];
        DWORD needed = 0;
        return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A", "v", buffer, sizeof buffer, &needed);
    }
};

// The executable's own imports, for the kinds of functions the DLL does not import yet.
std::string ExecutablePath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// A snapshot of the addresses a loaded module calls through, keyed as "dll!function". It copies
// the values, so maps taken before and after a seam can be compared.
std::map<std::string, void*> ImportEntries(const char* module) {
    std::map<std::string, void*> entries;
    qxtest::seam::ForEachNamedImport(GetModuleHandleA(module), [&](const char* dll, const char* function, void** entry) {
        entries[std::string(dll) + "!" + function] = *entry;
    });
    return entries;
}

TEST_F(FaultSeamTest, FailNthFailsExactlyThatCallWithoutReachingThePlatform) {
    FaultSeam seam;
    // The countdown starts at 2: the first open lowers it to 1, the second to 0, which fires the
    // plan and removes it, so the third open succeeds.
    seam.FailNth("RegOpenKeyExA", 2, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read(), QXINTRFC_OK);
    EXPECT_EQ(Read(), QXINTRFC_ACCESS_DENIED);
    EXPECT_EQ(Read(), QXINTRFC_OK) << "only the second call fails";

    EXPECT_EQ(seam.Calls("RegOpenKeyExA"), 3);
    EXPECT_EQ(seam.Calls("RegCloseKey"), 2) << "the failed open gave no key to close";
    // A read that succeeds makes three calls and one whose open fails makes one, hence 3 + 1 + 3 =
    // 7 entries. The failed call is logged too, because logging happens on entry.
    const std::vector<std::string> expected = {"RegOpenKeyExA", "RegQueryValueExA", "RegCloseKey",
                                               "RegOpenKeyExA",  // failed
                                               "RegOpenKeyExA", "RegQueryValueExA", "RegCloseKey"};
    EXPECT_EQ(seam.CallLog(), expected);
    EXPECT_EQ(seam.OpenKeys(), 0);
}

TEST_F(FaultSeamTest, PlannedErrorsReachTheCallerAsTheFunctionTranslatesThem) {
    struct Case {
        const char* function;
        DWORD error;
        QXINTRFCRESULT expected;
    } const cases[] = {
        {"RegOpenKeyExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"RegOpenKeyExA", ERROR_FILE_NOT_FOUND, QXINTRFC_REGISTRY_ERROR},
        {"RegQueryValueExA", ERROR_MORE_DATA, QXINTRFC_BUFFER_TOO_SMALL},
        {"RegQueryValueExA", ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " error " + std::to_string(c.error));
        // Built anew for each case, so no plan carries over; the previous seam is gone by the end
        // of its iteration, as two may not overlap.
        FaultSeam seam;
        seam.FailAlways(c.function, c.error);
        EXPECT_EQ(Read(), c.expected);
        EXPECT_EQ(Read(), c.expected) << "FailAlways keeps failing";
        seam.ClearFailures();
        EXPECT_EQ(Read(), QXINTRFC_OK);
        EXPECT_EQ(seam.OpenKeys(), 0);
    }
}

TEST_F(FaultSeamTest, GuidTextFailuresAreStatusesAndTextsAreBalanced) {
    const GUID id = qxtest::NewGuid();
    // A GUID in braces has 38 characters, plus the terminator.
    char text[39];
    FaultSeam seam;
    ASSERT_EQ(QXConvertCLSIDToString(id, text, sizeof text), QXINTRFC_OK);
    EXPECT_EQ(text, qxtest::GuidText(id));
    EXPECT_EQ(seam.Calls("RtlStringFromGUID"), 1);
    EXPECT_EQ(seam.Calls("RtlFreeUnicodeString"), 1);
    EXPECT_EQ(seam.ComTexts(), 0);

    // Overwrites the text of the successful call with a filler, so that a write by the failing
    // call would show.
    memset(text, 0xbd, sizeof text);
    seam.FailNth("RtlStringFromGUID", 1, ERROR_OUTOFMEMORY);
    EXPECT_EQ(QXConvertCLSIDToString(id, text, sizeof text), QXINTRFC_CLSID_TO_TEXT_FAILED);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xbd) << "the buffer is not touched";
    EXPECT_EQ(seam.ComTexts(), 0);
}

// A close that does not close: what a leaking module would do.
HKEY keptKey;
// Keeps the key for the test to close later and reports an error, so the seam goes on counting the
// key as open.
LONG WINAPI CloseNothing(HKEY key) {
    keptKey = key;
    return ERROR_INVALID_HANDLE;
}

TEST_F(FaultSeamTest, AKeyTheModuleDoesNotGiveBackShowsInTheBalance) {
    FaultSeam seam;
    keptKey = nullptr;
    auto realClose =
        reinterpret_cast<decltype(&RegCloseKey)>(seam.Replace("RegCloseKey", reinterpret_cast<void*>(&CloseNothing)));
    ASSERT_NE(realClose, nullptr);
    EXPECT_EQ(Read(), QXINTRFC_OK);
    EXPECT_EQ(seam.OpenKeys(), 1);
    EXPECT_EQ(seam.Calls("RegCloseKey"), 1) << "a replaced function is still counted";
    ASSERT_NE(keptKey, nullptr);
    // Closes the key through the pointer Replace returned, which shows that this is the platform's
    // function and leaves no key open after the test.
    EXPECT_EQ(realClose(keptKey), ERROR_SUCCESS);
}

TEST_F(FaultSeamTest, ImportsAreRestoredWhenTheSeamIsGone) {
    const auto before = ImportEntries("EffectManager.dll");
    {
        // The inner scope ends the seam before the imports are compared again.
        FaultSeam seam;
        EXPECT_TRUE(seam.Hooks("RegOpenKeyExA"));
        EXPECT_NE(ImportEntries("EffectManager.dll"), before);
        seam.FailAlways("RegOpenKeyExA", ERROR_ACCESS_DENIED);
        EXPECT_EQ(Read(), QXINTRFC_ACCESS_DENIED);
    }
    EXPECT_EQ(ImportEntries("EffectManager.dll"), before);
    EXPECT_EQ(Read(), QXINTRFC_OK);

    FaultSeam next;
    EXPECT_EQ(next.Calls("RegOpenKeyExA"), 0) << "a new seam starts its counts afresh";
    EXPECT_EQ(Read(), QXINTRFC_OK) << "no plan of the earlier seam survives";
    EXPECT_EQ(next.Calls("RegOpenKeyExA"), 1);
}

TEST_F(FaultSeamTest, OneSeamAtATime) {
    FaultSeam seam;
    seam.FailNth("RegOpenKeyExA", 1, ERROR_ACCESS_DENIED);
    // The refused constructor must leave the first seam's hooks and plans alone, which the next
    // read proves by still failing.
    EXPECT_THROW(FaultSeam second, std::logic_error);
    EXPECT_EQ(Read(), QXINTRFC_ACCESS_DENIED) << "the refused second seam disturbed nothing";
}

TEST_F(FaultSeamTest, PlansThatCouldNeverFireAreRefused) {
    FaultSeam seam;
    // Differs from the real name only in the case of its last letter: names are matched exactly.
    EXPECT_THROW(seam.FailNth("RegOpenKeyExa", 1, ERROR_ACCESS_DENIED), std::invalid_argument) << "unknown name";
    EXPECT_THROW(seam.Calls("NoSuchFunction"), std::invalid_argument);
    // The seam has a hook for this function, as the kernel test shows, but the library does not
    // import it, so a plan would wait for ever.
    EXPECT_FALSE(seam.Hooks("MapViewOfFile"));
    EXPECT_THROW(seam.FailAlways("MapViewOfFile", ERROR_ACCESS_DENIED), std::invalid_argument) << "not imported";
    EXPECT_THROW(seam.FailNth("RtlFreeUnicodeString", 1, ERROR_ACCESS_DENIED), std::invalid_argument) << "cannot fail";
    // Calls count from one. A countdown of 0 would drop to -1 on the first call and never equal
    // zero.
    EXPECT_THROW(seam.FailNth("RegOpenKeyExA", 0, ERROR_ACCESS_DENIED), std::invalid_argument);
    // A seam is already installed here, yet the unknown module must be what is reported: a plain
    // std::logic_error would not satisfy this check, since std::invalid_argument is the derived
    // type.
    EXPECT_THROW(FaultSeam("NotLoaded.dll"), std::invalid_argument);
}

TEST_F(FaultSeamTest, CountsHoldUnderConcurrentCalls) {
    constexpr int kThreads = 8, kReadsEach = 50;
    FaultSeam seam;
    // Any number from 1 to 400 would do, as 8 threads make 50 reads each. Which thread meets the
    // failure is left open; only the totals are fixed.
    seam.FailNth("RegQueryValueExA", 123, ERROR_MORE_DATA);
    std::atomic<int> ok{0}, tooSmall{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kReadsEach; ++i) {
                QXINTRFCRESULT result = Read();
                if (result == QXINTRFC_OK) ++ok;
                if (result == QXINTRFC_BUFFER_TOO_SMALL) ++tooSmall;
            }
        });
    for (auto& thread : threads) thread.join();

    const int reads = kThreads * kReadsEach;
    EXPECT_EQ(tooSmall.load(), 1);
    EXPECT_EQ(ok.load(), reads - 1);
    EXPECT_EQ(seam.Calls("RegOpenKeyExA"), reads);
    EXPECT_EQ(seam.Calls("RegCloseKey"), reads);
    // A failed query still has its key opened before and closed after, so each read logs three
    // calls: 3 * 400 = 1200.
    EXPECT_EQ(seam.CallLog().size(), static_cast<size_t>(3 * reads));
    EXPECT_EQ(seam.OpenKeys(), 0);
}

// The kernel kinds, through this executable's own import table.
TEST_F(FaultSeamTest, KernelFailuresSetTheLastErrorAndHandlesAreBalanced) {
    const std::string self = ExecutablePath();
    // Naming the executable hooks the calls this test makes itself.
    FaultSeam seam(self.c_str());

    seam.FailNth("CreateEventA", 1, ERROR_NOT_ENOUGH_MEMORY);
    // Cleared first, so that the error checked below can come only from the planned failure.
    SetLastError(0);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    // The seam's bookkeeping leaves the platform's last error as it was.
    const std::string name = "QXSeamTest-" + qxtest::GuidText(qxtest::NewGuid());
    // The mapping is backed by the paging file, and its fresh GUID name keeps parallel runs from
    // meeting the same object.
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    ASSERT_NE(first, nullptr);
    // Creating the name again succeeds but sets ERROR_ALREADY_EXISTS. The hook does its
    // bookkeeping after that, so the check below fails if it does not put the last error back.
    HANDLE second = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(second, nullptr);
    void* view = MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    HANDLE copy = nullptr;
    // DUPLICATE_CLOSE_SOURCE closes `second` within the same call, so the hook has to add one
    // handle and drop another: 2 + 1 - 1 = 2.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), second, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    EXPECT_EQ(seam.KernelHandles(), 2) << "the duplicate replaced its closed source";
    EXPECT_EQ(seam.MappedViews(), 1);

    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_EQ(seam.KernelHandles(), 1);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(seam.KernelHandles(), 0);
    EXPECT_EQ(seam.MappedViews(), 0);
    EXPECT_FALSE(CloseHandle(first)) << "closed already";
    EXPECT_EQ(seam.KernelHandles(), 0) << "a failed close gives nothing back";
}

TEST_F(FaultSeamTest, LoaderAndComKindsThroughTheExecutable) {
    const std::string self = ExecutablePath();
    FaultSeam seam(self.c_str());

    seam.FailNth("LoadLibraryA", 1, ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibraryA("EffectManager.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // The plan was used up by the first load, so this one reaches the platform and is the only one
    // on the balance.
    HMODULE module = LoadLibraryA("EffectManager.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(seam.LoadedModules(), 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(seam.LoadedModules(), 0);

    GUID guid;
    // A plan counts from the moment it is made, so 1 means the next call, however many came
    // before.
    seam.FailNth("CoCreateGuid", 1, ERROR_ACCESS_DENIED);
    // A Win32 code is wrapped into an HRESULT: 5 becomes 0x80070005.
    EXPECT_EQ(CoCreateGuid(&guid), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    seam.FailNth("CoCreateGuid", 1, static_cast<DWORD>(E_OUTOFMEMORY));
    EXPECT_EQ(CoCreateGuid(&guid), E_OUTOFMEMORY) << "a failure HRESULT is returned as it is";
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
}

// Called through a cast pointer, so its signature and calling convention must match
// QueryPerformanceCounter exactly.
BOOL WINAPI FixedClock(LARGE_INTEGER* count) {
    count->QuadPart = 42;
    return TRUE;
}

TEST_F(FaultSeamTest, ReplacedClockAnswersForThePlatform) {
    const std::string self = ExecutablePath();
    FaultSeam seam(self.c_str());
    auto real = reinterpret_cast<decltype(&QueryPerformanceCounter)>(
        seam.Replace("QueryPerformanceCounter", reinterpret_cast<void*>(&FixedClock)));
    LARGE_INTEGER count{};
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    EXPECT_EQ(count.QuadPart, 42);
    ASSERT_NE(real, nullptr);
    // Goes straight to the platform past the hook, which is why the count below stays at 1.
    ASSERT_TRUE(real(&count));
    EXPECT_NE(count.QuadPart, 42) << "the original is the platform's";
    EXPECT_EQ(seam.Calls("QueryPerformanceCounter"), 1);
}

}  // namespace
