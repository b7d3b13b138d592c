#include "CEffectManager.h"

#include "effects/effect_listing_cache.h"
#include "effects/filter_module_cache.h"

namespace ambrel {

// Effect managers share the process's kept effect listing while any lives.
CEffectManager::CEffectManager()
    : CComponent("Unspecified"), filterModules_(std::make_unique<qx::FilterModuleCache>()) {
    qx::effect_listing_cache::AddUser();
}

// The filters of the cached modules are gone by now (their owners released
// them), so the modules can go.
CEffectManager::~CEffectManager() {
    UnloadAllFilters();
    qx::effect_listing_cache::RemoveUser();
}

CMessage* CEffectManager::MessageReceiver(CMessage* message) {
    if (auto* query = dynamic_cast<EffectQueryMessage*>(message)) return EffectQueryMessageHandler(query);
    if (auto* request = dynamic_cast<CreateEffectFilterMessage*>(message))
        return CreateEffectFilterMessageHandler(request);
    return CComponent::MessageReceiver(message);
}

CMessage* CEffectManager::ParentMessageReceiver(CMessage* message) { return CComponent::MessageReceiver(message); }

}  // namespace ambrel
