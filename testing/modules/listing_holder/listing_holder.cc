// A host that queries the effects once and keeps its effect manager, never
// releasing it: the library is then unloaded with a manager alive, which only
// the unload can make give back its kept listing.
#include "EffectManager.h"

#include <memory>

namespace {

// The host's factory of the query's reply (the library registers none).
ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage> queryFactory("EffectQueryMessage", "Message", false, 0, 0,
                                                                     "", "");
ambrel::CComponent host("ListingHolder");

}  // namespace

// The effects listed by a new effect manager, which stays alive; -1 for no
// manager or no reply.
extern "C" __declspec(dllexport) int HoldEffectManager() {
    std::unique_ptr<ambrel::CBaseObject> object(host.CreateObject("CEffectManager"));
    auto* manager = dynamic_cast<ambrel::CEffectManager*>(object.get());
    if (!manager) return -1;
    object.release();
    ambrel::EffectQueryMessage request;
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&request));
    auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    if (!effects) return -1;
    int listed = 0;
    std::string name;
    GUID id;
    for (bool more = effects->GetFirstEffect(name, id); more; more = effects->GetNextEffect(name, id)) ++listed;
    return listed;
}
