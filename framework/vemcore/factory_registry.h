// The factories known to the framework, by name.
#pragma once

#include "VemCore.h"

namespace ambrel {

// A later factory of the same name hides an earlier one until it is withdrawn.
void KnowFactory(CObjectFactory* factory);
void WithdrawFactory(CObjectFactory* factory);

}  // namespace ambrel
