#include "VemCore.h"
#include "common/unique_handle.h"
#include "testing/fault_seam.h"

#include <gtest/gtest.h>

#include <list>
#include <thread>

namespace {

using ambrel::MessageQueue;

using Entries = std::list<MessageQueue::Entry>;

Entries Fill(MessageQueue& queue, std::initializer_list<MessageQueue::Entry> entries) {
    for (MessageQueue::Entry entry : entries) queue.PushEntry(entry);
    return Entries(entries);
}

// Signals through one queue's event and sees it through the other's: the
// two handles name one event object.
bool ShareOneEvent(MessageQueue& a, MessageQueue& b) {
    ResetEvent(a.GetQueueActiveEvent());
    if (WaitForSingleObject(b.GetQueueActiveEvent(), 0) != WAIT_TIMEOUT) return false;
    SetEvent(a.GetQueueActiveEvent());
    bool shared = WaitForSingleObject(b.GetQueueActiveEvent(), 0) == WAIT_OBJECT_0;
    ResetEvent(a.GetQueueActiveEvent());
    return shared;
}

// Takes and gives back a queue's lock on a thread of its own; Done tells
// whether it got the lock within a wait. Joined on destruction, so the test
// must have let go of the lock by then.
class LockAttempt {
public:
    explicit LockAttempt(MessageQueue& queue) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        worker_ = std::thread([this, &queue] {
            queue.LockQueue();
            queue.UnlockQueue();
            SetEvent(done_.get());
        });
    }
    ~LockAttempt() { worker_.join(); }
    bool Done(DWORD waitMs) { return WaitForSingleObject(done_.get(), waitMs) == WAIT_OBJECT_0; }

private:
    qx::UniqueKernelHandle done_;
    std::thread worker_;
};

TEST(MessageQueueCopy, SameEntriesSameEventOwnLock) {
    MessageQueue source;
    source.SetFirstField(77);
    const Entries entries = Fill(source, {3, 1, 2});

    MessageQueue copy(source);
    EXPECT_EQ(copy.GetEntries(), entries);
    EXPECT_EQ(copy.GetFirstField(), 77u);
    EXPECT_NE(copy.GetQueueActiveEvent(), nullptr);
    EXPECT_TRUE(ShareOneEvent(source, copy));

    // The copy's lock is free while another thread holds the source's.
    qx::UniqueKernelHandle heldEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    qx::UniqueKernelHandle releaseEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE held = heldEvent.get(), release = releaseEvent.get();
    std::thread holder([&] {
        source.LockQueue();
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        source.UnlockQueue();
    });
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    {
        LockAttempt attempt(copy);
        EXPECT_TRUE(attempt.Done(10000)) << "the copy's lock must not be the source's";
        SetEvent(release);
    }
    holder.join();
}

// An entry references a message: copies keep it whole, its high bits too
// (an x64 address does not fit 32 bits).
TEST(MessageQueueCopy, EntriesStayWholeReferences) {
    MessageQueue source, target;
    const MessageQueue::Entry widest = ~MessageQueue::Entry{0};
    const Entries references = Fill(source, {reinterpret_cast<MessageQueue::Entry>(&source), widest});
    MessageQueue copy(source);
    target = source;
    EXPECT_EQ(copy.GetEntries(), references);
    EXPECT_EQ(target.GetEntries(), references);
    EXPECT_EQ(reinterpret_cast<MessageQueue*>(target.GetEntries().front()), &source);
}

TEST(MessageQueueCopy, EachQueueClosesItsOwnEventHandle) {
    MessageQueue source;
    HANDLE sourceEvent = source.GetQueueActiveEvent();
    {
        MessageQueue copy(source);
        EXPECT_NE(copy.GetQueueActiveEvent(), sourceEvent) << "a duplicate, not the same handle";
    }
    // The copy's destruction closed only its own duplicate.
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(sourceEvent, &flags));
}

TEST(MessageQueueAssignment, ThreeOverFiveLeavesThree) {
    MessageQueue source, target;
    const Entries three = Fill(source, {10, 20, 30});
    Fill(target, {1, 2, 3, 4, 5});
    source.SetFirstField(9);
    target = source;
    EXPECT_EQ(target.GetEntries(), three);
    EXPECT_EQ(target.GetFirstField(), 9u);
    EXPECT_TRUE(ShareOneEvent(source, target));
    EXPECT_EQ(source.GetEntries(), three) << "the source is not changed";
}

TEST(MessageQueueAssignment, SelfAssignmentChangesNothing) {
    MessageQueue queue;
    const Entries entries = Fill(queue, {4, 5, 6});
    HANDLE event = queue.GetQueueActiveEvent();
    MessageQueue& alias = queue;
    queue = alias;
    EXPECT_EQ(queue.GetEntries(), entries);
    EXPECT_EQ(queue.GetQueueActiveEvent(), event);
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(event, &flags)) << "the event must still be open";
}

// The duplicate is made before anything of the target is given up, so a
// failed one leaves the target a working queue with its own event.
TEST(MessageQueueAssignment, FailedDuplicateLeavesTheTargetWhole) {
    MessageQueue source, target;
    Fill(source, {10, 20, 30});
    source.SetFirstField(9);
    const Entries own = Fill(target, {1, 2});
    target.SetFirstField(4);
    HANDLE ownEvent = target.GetQueueActiveEvent();
    ASSERT_NE(ownEvent, nullptr);

    qxtest::FaultSeam seam;
    seam.FailNth("DuplicateHandle", 1, ERROR_NOT_ENOUGH_MEMORY);
    target = source;
    EXPECT_EQ(seam.Calls("DuplicateHandle"), 1);
    EXPECT_EQ(seam.Calls("CloseHandle"), 0) << "nothing of the target was given up";
    EXPECT_EQ(target.GetQueueActiveEvent(), ownEvent);
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(ownEvent, &flags)) << "the target's event must still be open";
    EXPECT_EQ(target.GetEntries(), own);
    EXPECT_EQ(target.GetFirstField(), 4u);

    // The same assignment once the platform duplicates again takes everything.
    seam.ClearFailures();
    target = source;
    EXPECT_EQ(target.GetEntries(), source.GetEntries());
    EXPECT_TRUE(ShareOneEvent(source, target));
    EXPECT_FALSE(GetHandleInformation(ownEvent, &flags)) << "the target's own event is closed once replaced";
}

TEST(MessageQueueLock, BlocksUntilReleasedAndIsReentrant) {
    MessageQueue queue;
    queue.LockQueue();
    queue.LockQueue();  // the holder may lock again
    LockAttempt attempt(queue);
    EXPECT_FALSE(attempt.Done(200)) << "another thread must wait while the lock is held";
    queue.UnlockQueue();
    EXPECT_FALSE(attempt.Done(200)) << "one unlock of two leaves it held";
    queue.UnlockQueue();
    EXPECT_TRUE(attempt.Done(10000)) << "released: the waiter gets it";
}

}  // namespace
