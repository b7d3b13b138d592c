#include "CEffectManager.h"

#include "effects/filter_module_cache.h"

namespace ambrel {

CEffectManager::CEffectManager()
    : CComponent("Unspecified"), filterModules_(std::make_unique<qx::FilterModuleCache>()) {}

// The filters of the cached modules are gone by now (their owners released
// them), so the modules can go.
CEffectManager::~CEffectManager() { UnloadAllFilters(); }

CMessage* CEffectManager::MessageReceiver(CMessage* message) {
    if (auto* query = dynamic_cast<EffectQueryMessage*>(message)) return EffectQueryMessageHandler(query);
    if (auto* request = dynamic_cast<CreateEffectFilterMessage*>(message))
        return CreateEffectFilterMessageHandler(request);
    return CComponent::MessageReceiver(message);
}

CMessage* CEffectManager::ParentMessageReceiver(CMessage* message) { return CComponent::MessageReceiver(message); }

}  // namespace ambrel
