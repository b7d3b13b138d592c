// The module's static objects, in the order the framework must meet them:
// they are constructed in this order when the module loads and destroyed in
// the reverse order when it unloads.
#include "CEffectManager.h"
#include "EffectMessages.h"

namespace {

ambrel::ObjectFactoryClass<ambrel::CEffectManager> effectManagerFactory(
    "CEffectManager", "Component", false, 8, 1, "Unspecified description", "No usage notes provided");

ambrel::ObjectFactoryClass<ambrel::CreateEffectFilterMessage> createEffectFilterMessageFactory(
    "CreateEffectFilterMessage", "Message", false, 2, 1, "Unspecified description", "No usage notes provided");

}  // namespace
