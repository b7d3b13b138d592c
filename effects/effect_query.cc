// The answer to an effect query: every member of the effect category with its
// friendly name, in the order the registry enumerates them.
#include "CEffectManager.h"
#include "effects/effect_listing_cache.h"

#include <memory>
#include <vector>

namespace ambrel {

CMessage* CEffectManager::EffectQueryMessageHandler(EffectQueryMessage* /*message*/) {
    qx::effect_listing_cache::Effects effects;
    if (qx::effect_listing_cache::List(qx::kEffectRegistryView, effects) != ERROR_SUCCESS) return nullptr;

    std::unique_ptr<CBaseObject> object(CreateObject("EffectQueryMessage"));
    auto* reply = dynamic_cast<EffectQueryMessage*>(object.get());
    if (!reply) return nullptr;
    for (const qx::ListedEffect& effect : *effects) reply->AddEffect(effect.name, effect.classId);
    object.release();
    return reply;
}

}  // namespace ambrel
