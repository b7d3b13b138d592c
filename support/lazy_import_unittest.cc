// The DLLs that only some paths need are loaded when such a path first runs,
// from the system folder, and never load with the library itself.
#include "QXServices.h"
#include "support/lazy_import_probe.h"
#include "testing/child_program.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class LazyImports : public qxtest::RegistrySandbox {
protected:
    // Runs lazy_import_probe.exe from this test's folder; its exit code, or kNoExitCode.
    DWORD RunProbe() const {
        return qxtest::RunTestProgram("lazy_import_probe.exe",
                                      "\"" + machineScratchPath() + "\" \"" + userScratchPath() + "\"");
    }
};

// Pinned, ole32 outlives the library and any FreeLibrary of it, so loading
// and unloading the library again and again leaves no count behind.
TEST_F(LazyImports, AFreshProcessLoadsOle32OnlyWhenAnIdentifierIsMadeAndKeepsItPinned) {
    EXPECT_EQ(RunProbe(), static_cast<DWORD>(kOle32AfterNewIdentifier | kOle32PinnedAfterUnload))
        << "bits: 1 user32, 2 ole32, 4 shlwapi loaded with the library; 8 ole32 loaded after the call; 16 ole32 "
           "still loaded after the library's unload and two frees; 100 and above: see lazy_import_probe.c";
    EXPECT_EQ(qxtest::SubkeyNames(HKEY_LOCAL_MACHINE, qxtest::ComponentKey("{5C3A9E21-7B4D-4E8F-9A61-2D0B3C7E4195}")),
              std::vector<std::string>{"Object ID Map"})
        << "the probe's identifier went to the sandbox";
}

// Systems without the system-folder search flag refuse it with
// ERROR_INVALID_PARAMETER: the DLL is then loaded by its full path there.
TEST_F(LazyImports, ARefusedSearchFlagFallsBackToTheSystemFolder) {
    const GUID component = qxtest::NewGuid();
    qxtest::FaultSeam seam;
    seam.FailNth("LoadLibraryExW", 1, ERROR_INVALID_PARAMETER);
    GUID id = GUID_NULL;
    EXPECT_EQ(QXGenerateObjectID(component, "fallback", &id, TRUE), QXINTRFC_OK);
    EXPECT_FALSE(IsEqualGUID(id, GUID_NULL));
    EXPECT_EQ(seam.Calls("LoadLibraryExW"), 2);
    EXPECT_EQ(seam.LoadedModules(), 0) << "the load is pinned, not left counted";
}

int WINAPI NoBox(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// Threads that all need user32 at once bind it once between them, and every
// one of them gets the function.
TEST_F(LazyImports, ConcurrentFirstUsesAllGetTheFunction) {
    constexpr int kThreads = 8;
    qxtest::FaultSeam seam;
    seam.Replace("MessageBoxA", reinterpret_cast<void*>(&NoBox));
    std::atomic<int> stopped{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            LARGE_INTEGER frequency, start;
            unsigned long elapsed = 0;
            if (!QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr)) return;
            while (!go) std::this_thread::yield();
            if (QXMeasureTiming(0, &frequency, &start, &elapsed, "Concurrent", nullptr)) ++stopped;
        });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(stopped.load(), kThreads);
    EXPECT_EQ(seam.Calls("MessageBoxA"), kThreads) << "every box was asked for";
    EXPECT_GE(seam.Calls("LoadLibraryExW"), 1);
    EXPECT_LE(seam.Calls("LoadLibraryExW"), kThreads);
    EXPECT_EQ(seam.LoadedModules(), 0);
}

}  // namespace
