#include "message_sink.h"

#include <mutex>

namespace ambrel {
namespace {

std::mutex sinkLock;
MessageSink currentSink = nullptr;
void* currentContext = nullptr;

}  // namespace

void SetMessageSink(MessageSink sink, void* context) {
    std::lock_guard<std::mutex> hold(sinkLock);
    currentSink = sink;
    currentContext = context;
}

void DeliverMessage(CComponent* sender, CMessage* message) {
    if (!message) return;
    MessageSink sink;
    void* context;
    {
        std::lock_guard<std::mutex> hold(sinkLock);
        sink = currentSink;
        context = currentContext;
    }
    // With nobody to receive it, the message would only be lost memory.
    if (!sink) {
        delete message;
        return;
    }
    sink(sender, message, context);
}

}  // namespace ambrel
