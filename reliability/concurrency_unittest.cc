// Many threads at once: readers enumerate components, read friendly names
// and properties and ask their own effect managers for the effects while a
// writer registers and unregisters components; and message queue copies are
// locked from different threads. Every call must return one of the results
// documented for it, and the process must stay up. The runs are bounded by
// their iteration counts; the only clock is a watchdog against deadlock.
#include "EffectManager.h"
#include "testing/effect_test_host.h"
#include "testing/fault_seam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::NewGuid;

const char kCategory[] = "CATEGORY_Effect";
const int kWriterCycles = 100;
const int kLeastReads = 40;
const int kMostReads = 5000;

// Joins the threads; a thread still running after a generous wait means a
// deadlock, which ends the process with a message instead of hanging the run.
void JoinAll(std::vector<std::thread>& threads, std::atomic<int>& finished) {
    for (int waited = 0; finished.load() < static_cast<int>(threads.size()); ++waited) {
        if (waited == 60000) {
            std::fprintf(stderr, "deadlock: %d of %d threads never finished\n",
                         static_cast<int>(threads.size()) - finished.load(), static_cast<int>(threads.size()));
            std::fflush(stderr);
            ExitProcess(3);
        }
        Sleep(1);
    }
    for (std::thread& thread : threads) thread.join();
}

// Results seen, per call, and any that no documentation allows.
class Tally {
public:
    void See(const char* call, int result, const std::set<int>& allowed) {
        std::lock_guard<std::mutex> hold(lock_);
        ++seen_[call][result];
        if (!allowed.count(result) && unexpected_.size() < 10)
            unexpected_.push_back(std::string(call) + " gave " + std::to_string(result));
    }
    void Unexpected(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock_);
        if (unexpected_.size() < 10) unexpected_.push_back(what);
    }
    int Count(const char* call, int result) {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_[call][result];
    }
    std::vector<std::string> unexpected() const { return unexpected_; }

private:
    std::mutex lock_;
    std::map<std::string, std::map<int, int>> seen_;
    std::vector<std::string> unexpected_;
};

class Concurrency : public qxtest::EffectTestHost {
protected:
    void SetUp() override {
        EffectTestHost::SetUp();
        for (GUID& id : stable_) id = NewGuid();
        for (GUID& id : churning_) id = NewGuid();
        for (const GUID& id : stable_) {
            ASSERT_EQ(QXRegisterServer(self_, id, NameOf(id).c_str(), kCategory, nullptr, nullptr), QXINTRFC_OK);
            ASSERT_EQ(QXSaveComponentPropertyValue(id, "level", QXVALUETYPE_DWORD, &kLevel, sizeof kLevel),
                      QXINTRFC_OK);
        }
    }

    static std::string NameOf(const GUID& id) { return "Effect " + GuidText(id); }
    bool Known(const GUID& id) const {
        for (const GUID& known : stable_)
            if (IsEqualGUID(id, known)) return true;
        for (const GUID& known : churning_)
            if (IsEqualGUID(id, known)) return true;
        return false;
    }

    // Registers and removes the churning components, one after another.
    void Write() {
        for (int cycle = 0; cycle < kWriterCycles; ++cycle) {
            const GUID& id = churning_[cycle % 3];
            tally_.See("QXRegisterServer", QXRegisterServer(self_, id, NameOf(id).c_str(), kCategory, nullptr, nullptr),
                       {QXINTRFC_OK});
            tally_.See("QXSaveComponentPropertyValue",
                       QXSaveComponentPropertyValue(id, "level", QXVALUETYPE_DWORD, &kLevel, sizeof kLevel),
                       {QXINTRFC_OK});
            tally_.See("QXUnregisterServer", QXUnregisterServer(id, kCategory, nullptr, nullptr), {QXINTRFC_OK});
        }
    }

    // One round of a reader: count, list, then name and property of each.
    void Read() {
        DWORD count = 0xdeadbeef;
        QXINTRFCRESULT result = QXEnumComponents(kCategory, nullptr, &count);
        // A member removed between the count and its enumeration is "not found".
        tally_.See("QXEnumComponents (count)", result, {QXINTRFC_OK, QXINTRFC_NOT_FOUND});
        if (result == QXINTRFC_OK && (count < 2 || count > 3))
            tally_.Unexpected("a count of " + std::to_string(count));
        CLSID members[8];
        DWORD filled = 8;
        result = QXEnumComponents(kCategory, members, &filled);
        tally_.See("QXEnumComponents (list)", result, {QXINTRFC_OK, QXINTRFC_NOT_FOUND});
        if (result != QXINTRFC_OK) return;
        if (filled > 8) tally_.Unexpected("more members than the array holds");
        for (DWORD i = 0; i < filled && i < 8; ++i) {
            if (!Known(members[i])) tally_.Unexpected("a member nobody registered");
            char name[128];
            DWORD needed = 0xdeadbeef;
            result = QXGetComponentFriendlyName(members[i], name, sizeof name, &needed);
            tally_.See("QXGetComponentFriendlyName", result, {QXINTRFC_OK, QXINTRFC_NOT_FOUND});
            if (result == QXINTRFC_OK && NameOf(members[i]) != name) tally_.Unexpected("a name of another component");
            DWORD level = 0, size = 0;
            QXVALUETYPE type = QXVALUETYPE_OTHER;
            result = QXRetrieveComponentPropertyValue(members[i], "level", &type, &level, sizeof level, &size);
            tally_.See("QXRetrieveComponentPropertyValue", result, {QXINTRFC_OK, QXINTRFC_REGISTRY_ERROR});
            if (result == QXINTRFC_OK && (level != kLevel || type != QXVALUETYPE_DWORD || size != sizeof level))
                tally_.Unexpected("a property value of another kind");
        }
    }

    // An effect query: no reply when an enumeration failed meanwhile, else
    // known effects with their own names or, when unreadable, empty ones.
    void Query(ambrel::CEffectManager& manager) {
        ambrel::EffectQueryMessage request;
        std::unique_ptr<ambrel::CMessage> reply(manager.MessageReceiver(&request));
        tally_.See("effect query replied", reply != nullptr, {0, 1});
        auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
        if (reply && !effects) tally_.Unexpected("a reply of another kind");
        if (!effects) return;
        std::string name;
        GUID id;
        for (bool more = effects->GetFirstEffect(name, id); more; more = effects->GetNextEffect(name, id)) {
            if (!Known(id)) tally_.Unexpected("an effect nobody registered");
            if (!name.empty() && name != NameOf(id)) tally_.Unexpected("an effect named as another");
        }
    }

    static constexpr DWORD kLevel = 7;
    const HMODULE self_ = GetModuleHandleA(nullptr);
    GUID stable_[2];
    GUID churning_[3];
    Tally tally_;
};

TEST_F(Concurrency, ReadersGetDocumentedResultsWhileComponentsComeAndGo) {
    qxtest::FaultSeam seam;  // counts the keys and texts of every thread
    std::vector<qxtest::ManagerPtr> managers;
    for (int i = 0; i < 2; ++i) {
        managers.push_back(CreateManager());
        ASSERT_NE(managers.back(), nullptr);
    }
    std::atomic<bool> writing{true};
    std::atomic<int> finished{0};
    std::atomic<int> rounds{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        Write();
        writing = false;
        ++finished;
    });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&] {
            for (int round = 0; round < kMostReads && (writing || round < kLeastReads); ++round) {
                Read();
                ++rounds;
            }
            ++finished;
        });
    for (auto& manager : managers)
        threads.emplace_back([&, one = manager.get()] {
            for (int round = 0; round < kMostReads && (writing || round < kLeastReads); ++round) Query(*one);
            ++finished;
        });
    JoinAll(threads, finished);
    managers.clear();

    for (const std::string& what : tally_.unexpected()) ADD_FAILURE() << what;
    EXPECT_EQ(tally_.Count("QXRegisterServer", QXINTRFC_OK), kWriterCycles);
    EXPECT_EQ(tally_.Count("QXUnregisterServer", QXINTRFC_OK), kWriterCycles);
    EXPECT_GT(tally_.Count("QXGetComponentFriendlyName", QXINTRFC_OK), 0);
    EXPECT_GT(tally_.Count("effect query replied", 1), 0);
    EXPECT_GE(rounds.load(), 2 * kLeastReads);
    EXPECT_EQ(seam.OpenKeys(), 0);
    EXPECT_EQ(seam.ComTexts(), 0);
    // The stable components are untouched; the churning ones are gone.
    DWORD count = 0;
    ASSERT_EQ(QXEnumComponents(kCategory, nullptr, &count), QXINTRFC_OK);
    EXPECT_EQ(count, 2u);
}

// Queue copies have locks of their own: each copy's lock excludes the
// threads that share it, and none waits for another copy's lock or for the
// source's, which this thread holds all along.
TEST(ConcurrentQueues, CopiesLockedFromDifferentThreadsExcludeOnlyTheirOwnUsers) {
    const int kRounds = 2000;
    ambrel::MessageQueue source;
    source.PushEntry(1);
    ambrel::MessageQueue copy(source);
    ambrel::MessageQueue assigned;
    assigned = source;
    ambrel::MessageQueue* queues[] = {&copy, &assigned};
    // Plain counters: only the queue's lock keeps their increments apart.
    volatile long counters[2] = {0, 0};

    source.LockQueue();
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int q = 0; q < 2; ++q)
        for (int user = 0; user < 2; ++user)
            threads.emplace_back([&, q] {
                for (int round = 0; round < kRounds; ++round) {
                    queues[q]->LockQueue();
                    queues[q]->LockQueue();  // the holder may lock again
                    long value = counters[q];
                    if (round % 64 == 0) std::this_thread::yield();
                    counters[q] = value + 1;
                    queues[q]->UnlockQueue();
                    queues[q]->UnlockQueue();
                }
                ++finished;
            });
    JoinAll(threads, finished);
    source.UnlockQueue();

    EXPECT_EQ(counters[0], 2 * kRounds);
    EXPECT_EQ(counters[1], 2 * kRounds);
    // Each copy still refers to the source's event object.
    EXPECT_NE(copy.GetQueueActiveEvent(), nullptr);
    EXPECT_NE(assigned.GetQueueActiveEvent(), nullptr);
    EXPECT_TRUE(SetEvent(copy.GetQueueActiveEvent()));
    EXPECT_EQ(WaitForSingleObject(source.GetQueueActiveEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(assigned.GetQueueActiveEvent(), 0), WAIT_OBJECT_0);
}

}  // namespace
