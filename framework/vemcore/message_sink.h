// Delivery of dispatched messages to the host's sink.
#pragma once

#include "VemCore.h"

namespace ambrel {

// Takes ownership of `message`.
void DeliverMessage(CComponent* sender, CMessage* message);

}  // namespace ambrel
