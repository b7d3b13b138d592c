// The members of the framework's MessageQueue that this library exports.
// A copy holds a duplicate of the source's event handle (the same event
// object), so each queue closes exactly the handle it holds; the lock is
// always the queue's own. An assignment whose duplicate fails changes nothing.
#include "VemCore.h"

#include "common/unique_handle.h"

namespace ambrel {
namespace {

HANDLE DuplicateEvent(HANDLE event) {
    if (!event) return nullptr;
    HANDLE copy = nullptr;
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, event, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    return copy;
}

}  // namespace

MessageQueue::MessageQueue(const MessageQueue& other)
    : firstField_(other.firstField_),
      entries_(other.entries_),
      queueActiveEvent_(DuplicateEvent(other.queueActiveEvent_)) {
    InitializeCriticalSection(&queueLock_);
}

MessageQueue& MessageQueue::operator=(const MessageQueue& other) {
    if (this == &other) return *this;
    // What can fail comes first: a duplicate that fails, or a list that
    // cannot be built, leaves the target whole with its own event rather than
    // a queue without one.
    qx::UniqueKernelHandle event(DuplicateEvent(other.queueActiveEvent_));
    if (other.queueActiveEvent_ && !event) return *this;
    std::list<Entry> entries(other.entries_);
    firstField_ = other.firstField_;
    entries_.swap(entries);
    if (queueActiveEvent_) CloseHandle(queueActiveEvent_);
    queueActiveEvent_ = event.release();
    return *this;
}

void* MessageQueue::GetQueueActiveEvent() {
    return queueActiveEvent_;
}

void MessageQueue::LockQueue() {
    EnterCriticalSection(&queueLock_);
}

void MessageQueue::UnlockQueue() {
    LeaveCriticalSection(&queueLock_);
}

}  // namespace ambrel
