// The module's static objects, in the order the framework must meet them:
// they are constructed in this order when the module loads and destroyed in
// the reverse order when it unloads.
#include "EffectMessages.h"

namespace {

ambrel::ObjectFactoryClass<ambrel::CreateEffectFilterMessage> createEffectFilterMessageFactory(
    "CreateEffectFilterMessage", "Message", false, 2, 1, "Unspecified description", "No usage notes provided");

}  // namespace
