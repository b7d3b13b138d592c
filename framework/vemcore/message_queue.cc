/*
 * Sets up and tears down a queue's event and lock; the entry and field accessors take no lock
 * themselves.
 */
#include "VemCore.h"

namespace ambrel {

// The event is manual-reset and starts unsignaled.
MessageQueue::MessageQueue()
    : firstField_(0), queueActiveEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&queueLock_);
}

MessageQueue::~MessageQueue() {
    DeleteCriticalSection(&queueLock_);
    // Null if creating or duplicating the event failed.
    if (queueActiveEvent_) CloseHandle(queueActiveEvent_);
}

// Appends only; the event is not signaled here.
void MessageQueue::PushEntry(Entry entry) {
    entries_.push_back(entry);
}

const std::list<MessageQueue::Entry>& MessageQueue::GetEntries() const {
    return entries_;
}

DWORD MessageQueue::GetFirstField() const {
    return firstField_;
}

void MessageQueue::SetFirstField(DWORD value) {
    firstField_ = value;
}

}  // namespace ambrel
