/*
 * Keeps one effect manager alive and talks to it through messages. Each request is built on the
 * stack and passed to MessageReceiver; the reply is owned here and cast to the expected type, and
 * a missing or different reply counts as failure. Query and RequestFilter use the manager
 * unchecked, so ok() must hold first.
 */
#include "bench/effect_manager_host.h"

#include "EffectManager.h"
#include "common/com_ptr.h"

#include <memory>

namespace bench {

// Members are destroyed in reverse order, so the manager goes before the reply factory and the
// host component that created it.
struct EffectManagerHost::State {
    ambrel::CComponent host{"fxbench"};
    ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage> replies{
        "EffectQueryMessage", "Message", false, 0, 0, "", ""};
    qx::ComponentPtr<ambrel::CEffectManager> manager;
};

EffectManagerHost::EffectManagerHost() : state_(new State) { Restart(); }

bool EffectManagerHost::Restart() {
    // The old manager goes first, so that two are never alive together.
    state_->manager.reset();
    std::unique_ptr<ambrel::CBaseObject> object(state_->host.CreateObject("CEffectManager"));
    if (auto* manager = dynamic_cast<ambrel::CEffectManager*>(object.get())) {
        // Ownership passes on only after the cast succeeds; an object of another type is deleted
        // by its unique_ptr.
        object.release();
        state_->manager.reset(manager);
    }
    return ok();
}

EffectManagerHost::~EffectManagerHost() = default;

bool EffectManagerHost::ok() const { return static_cast<bool>(state_->manager); }

bool EffectManagerHost::Query(std::vector<std::string>* names) {
    ambrel::EffectQueryMessage request;
    std::unique_ptr<ambrel::CMessage> reply(state_->manager->MessageReceiver(&request));
    auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    if (!effects) return false;
    if (names) {
        std::string name;
        GUID classId;
        for (bool more = effects->GetFirstEffect(name, classId); more; more = effects->GetNextEffect(name, classId))
            names->push_back(name);
    }
    return true;
}

bool EffectManagerHost::RequestFilter(const std::string& effectName, const GUID& classId) {
    ambrel::CreateEffectFilterMessage request;
    request.SetEffect(effectName, classId);
    std::unique_ptr<ambrel::CMessage> reply(state_->manager->MessageReceiver(&request));
    auto* answer = dynamic_cast<ambrel::CreateEffectFilterMessage*>(reply.get());
    // Owned at once, so a filter is released on return; no answer leaves this empty and gives
    // false.
    qx::ComponentPtr<ambrel::CFilter> filter(answer ? answer->GetFilter() : nullptr);
    return static_cast<bool>(filter);
}

}  // namespace bench
