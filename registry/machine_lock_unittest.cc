// The machine-wide lock that counted registrations, removals and identifiers
// being made or moved hold: found by its global name, taken over when
// abandoned, and a call that cannot get it goes on without it. Real processes
// racing and squatting are in reliability/rival_processes_unittest.cc.
#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;

const DWORD kWatchdogMilliseconds = 60000;
// What a caller may spend on a lock in another's hands, generously.
const DWORD kShortWaitMilliseconds = 5000;

// Takes a lock mutex. Tests in other processes hold the same global names, and
// one of them abandons its lock on purpose: an abandoned mutex is owned too.
::testing::AssertionResult Take(HANDLE mutex) {
    const DWORD waited = WaitForSingleObject(mutex, kWatchdogMilliseconds);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the lock was not taken: wait gave " << waited;
}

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
        ASSERT_TRUE(Take(held.get()));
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
            ASSERT_TRUE(Take(mutex));
            CloseHandle(mutex);  // closed, still owned: abandoned when the thread ends
        }).join();
        EXPECT_EQ(call.run(), QXINTRFC_OK);
    }
    EXPECT_EQ(qxtest::ReadDword(HKEY_LOCAL_MACHINE, Component(), "RefCount"), 1u);
}

// Logs every name and right asked for, and refuses the first `refusals`
// asks (all of them for -1) with `refusal`.
struct NameLog {
    static std::vector<std::string> names;
    static std::vector<DWORD> rights;
    static int refusals;
    static DWORD refusal;
    static void* original;
    static HANDLE WINAPI Create(LPSECURITY_ATTRIBUTES security, LPCSTR name, DWORD flags, DWORD access) {
        names.emplace_back(name ? name : "");
        rights.push_back(access);
        if (refusals != 0) {
            if (refusals > 0) --refusals;
            SetLastError(refusal);
            return nullptr;
        }
        return reinterpret_cast<decltype(&CreateMutexExA)>(original)(security, name, flags, access);
    }
    static void Refuse(int count, DWORD error) {
        refusals = count;
        refusal = error;
    }
};
std::vector<std::string> NameLog::names;
std::vector<DWORD> NameLog::rights;
int NameLog::refusals = 0;
DWORD NameLog::refusal = 0;
void* NameLog::original = nullptr;

DWORD gAskedWait = 0;
DWORD WINAPI TimesOut(HANDLE, DWORD milliseconds) {
    gAskedWait = milliseconds;
    return WAIT_TIMEOUT;
}
DWORD gSlept = 0;
void WINAPI NoSleep(DWORD milliseconds) { gSlept += milliseconds; }

// Where the lock cannot be had the call goes on as if there were no lock,
// which is what callers were promised; it waits briefly at most, and it asks
// for the one name only: a second name would be a second lock whose holder
// takes itself for the only one.
TEST_F(MachineLock, CallWithoutTheLockGoesOnUnlocked) {
    struct Failure {
        const char* what;
        std::function<void(qxtest::FaultSeam&)> plan;
        bool held;  // the lock is had in the end
    } failures[] = {
        {"name refused once", [](qxtest::FaultSeam&) { NameLog::Refuse(1, ERROR_ACCESS_DENIED); }, true},
        {"name refused", [](qxtest::FaultSeam&) { NameLog::Refuse(-1, ERROR_ACCESS_DENIED); }, false},
        {"name held by another kind of object", [](qxtest::FaultSeam&) { NameLog::Refuse(-1, ERROR_INVALID_HANDLE); },
         false},
        {"no mutex to be had", [](qxtest::FaultSeam&) { NameLog::Refuse(-1, ERROR_NOT_ENOUGH_MEMORY); }, false},
        {"wait fails", [](qxtest::FaultSeam& s) { s.FailAlways("WaitForSingleObject", ERROR_INVALID_HANDLE); }, false},
        {"holder keeps it", [](qxtest::FaultSeam& s) { s.Replace("WaitForSingleObject", reinterpret_cast<void*>(&TimesOut)); },
         false},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        const GUID id = NewGuid();
        const std::string component = qxtest::ComponentKey(GuidText(id));
        struct Step {
            const char* what;
            const char* lock;
            std::function<QXINTRFCRESULT()> run;
            std::function<bool()> done;
        } steps[] = {
            {"counted registration", "Global\\Lorvane.ComponentRegistration",
             [&] { return QXRegisterServerEx(self_, id, "Unlocked", qxtest::kEffectCategory, nullptr, nullptr, 1); },
             [&] { return qxtest::ReadDword(HKEY_LOCAL_MACHINE, component, "RefCount") == 1u; }},
            {"new identifier", "Global\\Lorvane.ObjectIdentifiers",
             [&] {
                 GUID object = GUID_NULL;
                 return QXGenerateObjectID(id, "Unlocked", &object, FALSE);
             },
             [&] { return static_cast<bool>(qxtest::ReadRaw(HKEY_LOCAL_MACHINE, component + "\\Object ID Map", "Unlocked")); }},
            {"removal", "Global\\Lorvane.ComponentRegistration",
             [&] { return QXUnregisterServer(id, qxtest::kEffectCategory, nullptr, nullptr); },
             [&] { return !KeyExists(HKEY_LOCAL_MACHINE, component); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            qxtest::FaultSeam seam;
            NameLog::names.clear();
            NameLog::rights.clear();
            NameLog::Refuse(0, ERROR_SUCCESS);
            NameLog::original = seam.Replace("CreateMutexExA", reinterpret_cast<void*>(&NameLog::Create));
            if (seam.Hooks("Sleep")) seam.Replace("Sleep", reinterpret_cast<void*>(&NoSleep));
            failure.plan(seam);
            gAskedWait = 0;
            gSlept = 0;
            EXPECT_EQ(step.run(), QXINTRFC_OK);
            EXPECT_TRUE(step.done()) << "the call did its work";
            ASSERT_FALSE(NameLog::names.empty());
            for (const std::string& name : NameLog::names) EXPECT_EQ(name, step.lock);
            for (DWORD asked : NameLog::rights) EXPECT_EQ(asked, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
            EXPECT_EQ(seam.Calls("ReleaseMutex"), failure.held ? 1 : 0);
            EXPECT_LE(gAskedWait, kShortWaitMilliseconds) << "a holder is waited for briefly";
            EXPECT_LE(gSlept, kShortWaitMilliseconds) << "a name in another's hands is asked for again briefly";
            EXPECT_EQ(seam.KernelHandles(), 0);
        }
    }
}

// Calls that only read, or write without reading first, take no lock: a
// plain registration (so the library's own) and an identifier the machine's
// map holds.
TEST_F(MachineLock, CallsThatNeedNoLockTakeNone) {
    const GUID known = NewGuid();
    qxtest::WriteRaw(HKEY_LOCAL_MACHINE, Component() + "\\Object ID Map", "Known", REG_BINARY, &known, sizeof known);
    qxtest::WriteRaw(HKEY_CURRENT_USER, Component() + "\\Object ID Map", "Same", REG_BINARY, &known, sizeof known);
    qxtest::WriteRaw(HKEY_LOCAL_MACHINE, Component() + "\\Object ID Map", "Same", REG_BINARY, &known, sizeof known);
    struct Case {
        const char* what;
        std::function<QXINTRFCRESULT()> run;
    } cases[] = {
        {"plain registration", [this] { return QXRegisterServer(self_, id_, "Plain", qxtest::kEffectCategory, nullptr, nullptr); }},
        {"self-registration", [] { return static_cast<QXINTRFCRESULT>(DllRegisterServer()); }},
        {"a known identifier",
         [this, known] {
             GUID object = GUID_NULL;
             QXINTRFCRESULT result = QXGenerateObjectID(id_, "Known", &object, FALSE);
             return IsEqualGUID(object, known) ? result : QXINTRFC_NOT_FOUND;
         }},
        {"a known identifier the user's map holds too",
         [this, known] {
             GUID object = GUID_NULL;
             QXINTRFCRESULT result = QXGenerateObjectID(id_, "Same", &object, FALSE);
             return IsEqualGUID(object, known) ? result : QXINTRFC_NOT_FOUND;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::FaultSeam seam;
        EXPECT_EQ(c.run(), QXINTRFC_OK);
        EXPECT_EQ(seam.Calls("CreateMutexExA"), 0);
    }
}

// Binding a function on first use loads its DLL under the loader lock: done
// while holding the machine-wide lock, it would wait for the loader lock that
// a thread in its DllMain may hold while it waits for the machine-wide lock.
TEST_F(MachineLock, FirstUseBindingsComeBeforeTheLock) {
    ASSERT_EQ(QXRegisterServer(self_, id_, "Bound", qxtest::kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
    struct Case {
        const char* what;
        std::function<QXINTRFCRESULT()> run;
    } cases[] = {
        {"new identifier (ole32)",
         [this] {
             GUID object = GUID_NULL;
             return QXGenerateObjectID(id_, "Bound", &object, FALSE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::FaultSeam seam;  // unbinds them: the call binds again
        EXPECT_EQ(c.run(), QXINTRFC_OK);
        const std::vector<std::string> log = seam.CallLog();
        auto first = [&log](const char* function) { return std::find(log.begin(), log.end(), function) - log.begin(); };
        auto last = [&log](const char* function) { return log.rend() - std::find(log.rbegin(), log.rend(), function) - 1; };
        ASSERT_GE(last("GetProcAddress"), 0) << "the call binds its function";
        ASSERT_LT(first("CreateMutexExA"), static_cast<long>(log.size())) << "the call takes the lock";
        EXPECT_LT(last("GetProcAddress"), first("CreateMutexExA")) << "the last binding comes before the lock";
        EXPECT_LT(last("LoadLibraryExW"), first("CreateMutexExA")) << "the last load comes before the lock";
    }
    // A removal prunes with the registry functions alone: it binds nothing.
    qxtest::FaultSeam seam;
    EXPECT_EQ(QXUnregisterServer(id_, qxtest::kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
    EXPECT_GT(seam.Calls("CreateMutexExA"), 0) << "the removal takes the lock";
    EXPECT_EQ(seam.Calls("LoadLibraryExW"), 0);
    EXPECT_EQ(seam.Calls("GetProcAddress"), 0);
}

}  // namespace
