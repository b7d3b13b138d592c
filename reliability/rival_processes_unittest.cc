// Real processes on one registry: the tests and rival_process.exe, which
// joins this test's sandbox. Counted registrations and removals made by both
// at once must all count; both asking for the identifier of the same new name
// must get the same one, also while a third process toggles the lock names; a
// removal killed between its two deletions must complete when run again; and
// a process squatting the lock names delays a call briefly at most, never
// fails it. Rounds are bounded; the only clock is a watchdog against a rival
// that never ends. These tests run alone: while a squatter is in place, other
// tests' locked calls would go without the lock, and a test's own lock names
// are the machine's.
#include "QXServices.h"
#include "reliability/round_barrier.h"
#include "testing/child_program.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ReadDword;
using qxtest::ReadRaw;
using qxtest::ReadString;

using qxtest::kEffectCategory;
using qxtest::kVendorKey;

const int kRounds = 300;
const DWORD kWatchdogMilliseconds = 120000;

// The rival, ended and closed on every path out of a test.
class Rival {
public:
    explicit Rival(const std::string& arguments)
        : process_(qxtest::StartTestProgram("rival_process.exe", arguments)) {}
    ~Rival() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) Kill();
    }

    bool started() const { return static_cast<bool>(process_); }
    HANDLE handle() const { return process_.get(); }
    // The exit code (see rival_process.cc), or -1 when it did not end in time.
    int Finish() {
        return static_cast<int>(qxtest::ExitCodeWithin(process_.get(), kWatchdogMilliseconds));
    }
    void Kill() {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), kWatchdogMilliseconds);
    }

private:
    qx::UniqueKernelHandle process_;
};

class RivalProcesses : public qxtest::RegistrySandbox {
protected:
    std::string Arguments(const char* mode, int rounds, const std::string& extra = std::string()) const {
        return "\"" + machineScratchPath() + "\" \"" + userScratchPath() + "\" " + tag_ + " " + mode + " " +
               GuidText(id_) + " " + std::to_string(rounds) +
               (extra.empty() ? "" : " " + extra);
    }
    std::string Component() const { return qxtest::ComponentKey(GuidText(id_)); }
    std::string Entry() const { return qxtest::CategoryEntry(kEffectCategory, GuidText(id_)); }

    // Runs `call` once per round in step with a rival running `mode`; the
    // number of rounds in which `call` did not return QXINTRFC_OK.
    template <typename Call>
    int RaceRival(const char* mode, Call call) {
        qxtest::RoundBarrier barrier(tag_, true);
        EXPECT_TRUE(barrier.ok());
        Rival rival(Arguments(mode, kRounds));
        EXPECT_TRUE(rival.started());
        int failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!barrier.Meet()) {
                ADD_FAILURE() << "the rival stopped meeting at round " << round;
                return -1;
            }
            if (call(round) != QXINTRFC_OK) ++failed;
        }
        EXPECT_EQ(rival.Finish(), 0) << "the rival's exit code (see rival_process.cc)";
        return failed;
    }

    // A rival that stands in the way of the machine-wide locks as any process
    // of the machine can (mode "squat", "hold" or "toggle"), once it is in
    // place; null when it did not get there.
    std::unique_ptr<Rival> RivalInTheWay(const char* mode) const {
        const std::string tag = tag_ + "." + mode;
        qx::UniqueKernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, (tag + ".ready").c_str()));
        if (!ready) return nullptr;
        auto rival = std::make_unique<Rival>("- - " + tag + " " + mode + " " + GuidText(id_) + " 0");
        if (!rival->started()) return nullptr;
        const HANDLE either[] = {ready.get(), rival->handle()};
        if (WaitForMultipleObjects(2, either, FALSE, kWatchdogMilliseconds) != WAIT_OBJECT_0) return nullptr;
        return rival;
    }

    // Both register counted in every round: every call succeeds and counts.
    void ExpectCountedRegistrationsAllCount() {
        EXPECT_EQ(RaceRival("register", [this](int) {
                      return QXRegisterServerEx(self_, id_, "Parent", nullptr, nullptr, nullptr, 1);
                  }),
                  0);
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, Component(), "RefCount"), static_cast<DWORD>(2 * kRounds));
    }

    // Both ask for the identifier of a new name in every round: both get the
    // one the machine's map keeps.
    void ExpectTheSameIdentifiers() {
        std::vector<GUID> mine(kRounds, GUID_NULL);
        EXPECT_EQ(RaceRival("identify", [&](int round) {
                      return QXGenerateObjectID(id_, ("Object " + std::to_string(round)).c_str(), &mine[round],
                                                FALSE);
                  }),
                  0);
        int differing = 0;
        for (int round = 0; round < kRounds; ++round) {
            const std::string name = std::to_string(round);
            auto theirs = ReadRaw(HKEY_LOCAL_MACHINE, "Rival Results", name.c_str());
            ASSERT_TRUE(theirs && theirs->bytes.size() == sizeof(GUID)) << "round " << round;
            auto mapped = ReadRaw(HKEY_LOCAL_MACHINE, Component() + "\\Object ID Map", ("Object " + name).c_str());
            ASSERT_TRUE(mapped && mapped->bytes.size() == sizeof(GUID)) << "round " << round;
            if (std::memcmp(theirs->bytes.data(), &mine[round], sizeof(GUID)) != 0 ||
                std::memcmp(mapped->bytes.data(), &mine[round], sizeof(GUID)) != 0)
                ++differing;
        }
        EXPECT_EQ(differing, 0) << "rounds of " << kRounds << " in which the two processes or the map disagree";
    }

    const GUID id_ = NewGuid();
    const std::string tag_ = "qxrival-" + std::to_string(GetCurrentProcessId()) + "-" + GuidText(NewGuid());
    const HMODULE self_ = GetModuleHandleA(nullptr);
};

TEST_F(RivalProcesses, CountedRegistrationsAndRemovalsOfBothAllCount) {
    ExpectCountedRegistrationsAllCount();
    EXPECT_EQ(RaceRival("remove", [this](int) { return QXUnregisterServer(id_, nullptr, nullptr, nullptr); }), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Component())) << "as many removals as registrations remove it";
}

TEST_F(RivalProcesses, BothGetTheSameIdentifierForANewName) { ExpectTheSameIdentifiers(); }

// A third process makes and closes both lock names again and again, as
// mutexes that refuse everyone: the two racers must still take one lock, not
// one the global name and the other whatever name is left.
TEST_F(RivalProcesses, CountsAndIdentifiersStayExactWhileAThirdProcessTogglesTheLockNames) {
    auto toggler = RivalInTheWay("toggle");
    ASSERT_TRUE(toggler) << "the toggler did not start";
    ExpectCountedRegistrationsAllCount();
    ExpectTheSameIdentifiers();
    EXPECT_EQ(WaitForSingleObject(toggler->handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the toggler kept going all along";
}

// Events under both names of each lock (the global one and the session's), or
// a mutex of each global name taken and kept: every call still does what it
// does without a lock, and succeeds.
TEST_F(RivalProcesses, EveryCallGoesOnWhileAnotherProcessSquatsTheLockNames) {
    for (const char* mode : {"squat", "hold"}) {
        SCOPED_TRACE(mode);
        auto squatter = RivalInTheWay(mode);
        ASSERT_TRUE(squatter) << "the squatter did not get in place";

        // The library's own self-registration is a plain one.
        EXPECT_EQ(DllRegisterServer(), QXINTRFC_OK);
        EXPECT_TRUE(ReadString(HKEY_LOCAL_MACHINE, qxtest::ComponentKey(qxtest::kModuleClassIdText), "File"));

        const GUID id = NewGuid();
        const std::string component = qxtest::ComponentKey(GuidText(id));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(QXRegisterServerEx(self_, id, "Counted", kEffectCategory, nullptr, nullptr, 1), QXINTRFC_OK);
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, component, "RefCount"), 2u);

        GUID made = GUID_NULL, known = GUID_NULL;
        EXPECT_EQ(QXGenerateObjectID(id, "Preset", &made, FALSE), QXINTRFC_OK) << "a new name";
        EXPECT_EQ(QXGenerateObjectID(id, "Preset", &known, FALSE), QXINTRFC_OK) << "a name that has one";
        EXPECT_FALSE(IsEqualGUID(made, GUID_NULL));
        EXPECT_TRUE(IsEqualGUID(made, known));

        EXPECT_EQ(QXUnregisterServer(id, kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, component, "RefCount"), 1u);
        EXPECT_EQ(QXUnregisterServer(id, kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, component));

        EXPECT_EQ(WaitForSingleObject(squatter->handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the squatter stayed in place all along";
    }
}

// The rival stops its removal at the first registry call after one of the
// component key and the category entry has gone while the other is still
// there, and is killed there, holding the machine-wide lock.
TEST_F(RivalProcesses, RemovalKilledBetweenItsDeletionsCompletesWhenRunAgain) {
    ASSERT_EQ(QXRegisterServer(self_, id_, "Parent", kEffectCategory, nullptr, nullptr), QXINTRFC_OK);
    qx::UniqueKernelHandle stopped(CreateEventA(nullptr, TRUE, FALSE, (tag_ + ".stopped").c_str()));
    ASSERT_TRUE(stopped);
    Rival rival(Arguments("stop", 1, kEffectCategory));
    ASSERT_TRUE(rival.started());
    const HANDLE either[] = {stopped.get(), rival.handle()};
    ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, kWatchdogMilliseconds), WAIT_OBJECT_0)
        << "the rival's removal ended without stopping between its deletions: exit code " << rival.Finish();
    rival.Kill();

    const bool componentLeft = KeyExists(HKEY_LOCAL_MACHINE, Component());
    const bool entryLeft = KeyExists(HKEY_LOCAL_MACHINE, Entry());
    ASSERT_NE(componentLeft, entryLeft) << "the kill came between the two deletions";

    // The lock the rival held is abandoned: it still serves.
    EXPECT_EQ(QXUnregisterServer(id_, kEffectCategory, nullptr, nullptr), QXINTRFC_OK)
        << (componentLeft ? "the component key" : "the category entry") << " was left by the killed removal";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Component()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Entry()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey)) << "the keys left empty are pruned";
}

}  // namespace
