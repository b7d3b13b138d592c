// The machine-wide lock that registrations, removals and identifier requests
// hold: found by its global name, taken over when abandoned, and a call that
// cannot get it fails with its "other failure" code and changes nothing.
// Two real processes racing are in reliability/rival_processes_unittest.cc.
#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;

const DWORD kWatchdogMilliseconds = 60000;

class MachineLock : public qxtest::RegistrySandbox {
protected:
    std::string Component() const { return qxtest::ComponentKey(GuidText(id_)); }

    struct Call {
        const char* what;
        const char* lock;  // the global name the call waits for
        std::function<QXINTRFCRESULT()> run;
    };
    std::vector<Call> Calls() {
        return {
            {"registration", "Global\\Lorvane.ComponentRegistration",
             [this] { return QXRegisterServerEx(self_, id_, "Locked", nullptr, nullptr, nullptr, 1); }},
            {"identifier", "Global\\Lorvane.ObjectIdentifiers",
             [this] {
                 GUID object = GUID_NULL;
                 return QXGenerateObjectID(id_, "Locked", &object, FALSE);
             }},
        };
    }

    const GUID id_ = NewGuid();
    const HMODULE self_ = GetModuleHandleA(nullptr);
};

// While the test holds the lock by its global name the call cannot finish;
// once the lock is released it does.
TEST_F(MachineLock, CallsWaitForTheLockByItsGlobalName) {
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.what);
        qx::UniqueKernelHandle held(CreateMutexA(nullptr, FALSE, call.lock));
        ASSERT_TRUE(held);
        ASSERT_EQ(WaitForSingleObject(held.get(), kWatchdogMilliseconds), static_cast<DWORD>(WAIT_OBJECT_0));
        qx::UniqueKernelHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        QXINTRFCRESULT result = QXINTRFC_NOT_FOUND;
        std::thread caller([&] {
            result = call.run();
            SetEvent(done.get());
        });
        EXPECT_EQ(WaitForSingleObject(done.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the call finished while the lock was held";
        ReleaseMutex(held.get());
        EXPECT_EQ(WaitForSingleObject(done.get(), kWatchdogMilliseconds), static_cast<DWORD>(WAIT_OBJECT_0));
        caller.join();
        EXPECT_EQ(result, QXINTRFC_OK);
    }
}

// A thread that ends holding the lock abandons it; the next call takes it over.
TEST_F(MachineLock, AbandonedLockServes) {
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.what);
        std::thread([&] {
            HANDLE mutex = CreateMutexA(nullptr, FALSE, call.lock);
            ASSERT_NE(mutex, nullptr);
            ASSERT_EQ(WaitForSingleObject(mutex, kWatchdogMilliseconds), static_cast<DWORD>(WAIT_OBJECT_0));
            CloseHandle(mutex);  // closed, still owned: abandoned when the thread ends
        }).join();
        EXPECT_EQ(call.run(), QXINTRFC_OK);
    }
    EXPECT_EQ(qxtest::ReadDword(HKEY_LOCAL_MACHINE, Component(), "RefCount"), 1u);
}

struct NameLog {
    static std::vector<std::string> names;
    static std::vector<DWORD> rights;
    static void* original;
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES security, LPCSTR name, DWORD flags, DWORD access) {
        names.emplace_back(name ? name : "");
        rights.push_back(access);
        return reinterpret_cast<decltype(&CreateMutexExA)>(original)(security, name, flags, access);
    }
};
std::vector<std::string> NameLog::names;
std::vector<DWORD> NameLog::rights;
void* NameLog::original = nullptr;

// Where the global name is refused, the session's own name serves. The lock
// is asked for with the rights a holder needs only (waiting and releasing),
// which are all that the lock grants to other users' processes.
TEST_F(MachineLock, SessionNameServesWhereTheGlobalOneIsRefused) {
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.what);
        qxtest::FaultSeam seam;
        NameLog::names.clear();
        NameLog::rights.clear();
        NameLog::original = seam.Replace("CreateMutexExA", reinterpret_cast<void*>(&NameLog::Create));
        seam.FailNth("CreateMutexExA", 1, ERROR_ACCESS_DENIED);
        EXPECT_EQ(call.run(), QXINTRFC_OK);
        EXPECT_EQ(seam.Calls("CreateMutexExA"), 2);
        const std::string global = call.lock;
        EXPECT_EQ(NameLog::names, std::vector<std::string>{global.substr(global.find('\\') + 1)});
        EXPECT_EQ(NameLog::rights, std::vector<DWORD>{SYNCHRONIZE | MUTEX_MODIFY_STATE});
        EXPECT_EQ(seam.KernelHandles(), 0);
    }
}

DWORD gAskedWait = 0;
DWORD WINAPI TimesOut(HANDLE, DWORD milliseconds) {
    gAskedWait = milliseconds;
    return WAIT_TIMEOUT;
}

// No lock, no update: the other-failure code, and the registry as it was.
TEST_F(MachineLock, CallWithoutTheLockFailsAndChangesNothing) {
    struct Failure {
        const char* what;
        std::function<void(qxtest::FaultSeam&)> plan;
    } failures[] = {
        {"no mutex under either name", [](qxtest::FaultSeam& s) { s.FailAlways("CreateMutexExA", ERROR_ACCESS_DENIED); }},
        {"wait fails", [](qxtest::FaultSeam& s) { s.FailAlways("WaitForSingleObject", ERROR_INVALID_HANDLE); }},
        {"wait runs out", [](qxtest::FaultSeam& s) { s.Replace("WaitForSingleObject", reinterpret_cast<void*>(&TimesOut)); }},
    };
    ASSERT_EQ(QXRegisterServer(self_, id_, "Kept", qxtest::kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        std::vector<Call> calls = Calls();
        calls.push_back({"removal", "", [this] { return QXUnregisterServer(id_, qxtest::kEffectCategory, nullptr, nullptr); }});
        for (const Call& call : calls) {
            SCOPED_TRACE(call.what);
            qxtest::FaultSeam seam;
            failure.plan(seam);
            gAskedWait = 0;
            EXPECT_EQ(call.run(), QXINTRFC_REGISTRY_ERROR);
            EXPECT_EQ(seam.Calls("RegOpenKeyExA") + seam.Calls("RegCreateKeyExA"), 0) << "the registry is not touched";
            EXPECT_EQ(seam.KernelHandles(), 0);
            if (gAskedWait) {
                EXPECT_NE(gAskedWait, INFINITE) << "the wait is bounded";
            }
        }
    }
    EXPECT_EQ(qxtest::ReadString(HKEY_LOCAL_MACHINE, Component(), nullptr), "Kept");
    EXPECT_FALSE(qxtest::ReadRaw(HKEY_LOCAL_MACHINE, Component(), "RefCount"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, qxtest::CategoryEntry(qxtest::kEffectCategory, GuidText(id_))));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Component() + "\\Object ID Map"));
}

}  // namespace
