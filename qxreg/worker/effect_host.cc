/*
 * Sets up what an effect manager needs around it, then puts requests to it as messages and unpacks
 * the replies. Setup stops at the first failure and leaves the manager empty; both request methods
 * test for that and return a plain negative result. During a request the manager can also dispatch
 * messages to the sink, which passes an out-of-memory report back through a flag in the host.
 */
#include "qxreg/worker/effect_host.h"

#include "support/lazy_import.h"

namespace qxreg {

EffectHost::EffectHost() {
    // Success includes S_FALSE, for a thread already in COM, and each success needs its own
    // CoUninitialize. That is why the flag is kept, and why the host must be destroyed on the
    // thread that made it.
    comInitialized_ = SUCCEEDED(qx::lazy::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!comInitialized_) {
        error_ = "COM could not be initialised";
        return;
    }
    // Another module may provide them already; a second factory of a name
    // would only shadow the first.
    if (!ambrel::FindObjectFactory("EffectQueryMessage"))
        queryFactory_.emplace("EffectQueryMessage", "Message", false, 0, 0, "The effect manager's query answer",
                              "Provided by qxreg as the host");
    if (!ambrel::FindObjectFactory("SchemaErrorMessage"))
        errorFactory_.emplace("SchemaErrorMessage", "Message", false, 0, 0, "The effect manager's error report",
                              "Provided by qxreg as the host");
    ambrel::SetMessageSink(&EffectHost::Sink, this);

    std::unique_ptr<ambrel::CBaseObject> object(host_.CreateObject("CEffectManager"));
    auto* manager = dynamic_cast<ambrel::CEffectManager*>(object.get());
    if (!manager) {
        error_ = object ? "the framework's \"CEffectManager\" is not the effect manager"
                        : "the framework knows no \"CEffectManager\" (is EffectManager.dll loaded?)";
        // Whatever else was made under that name is released as the component it is.
        if (object) {
            ComponentPtr other(dynamic_cast<ambrel::CComponent*>(object.release()));
        }
        return;
    }
    // Ownership moves from delete to the component's own release, so the first owner must let go
    // before the second takes over.
    object.release();
    manager_.reset(manager);
}

// The manager goes first, while the sink, the factories and COM are still there for its teardown.
// The sink is cleared next because it holds a pointer to this host.
EffectHost::~EffectHost() {
    manager_.reset();
    ambrel::SetMessageSink(nullptr, nullptr);
    queryFactory_.reset();
    errorFactory_.reset();
    if (comInitialized_) qx::lazy::CoUninitialize();
}

void EffectHost::Sink(ambrel::CComponent*, ambrel::CMessage* message, void* context) {
    // The sink owns each message it is handed, so this frees it whatever its type.
    std::unique_ptr<ambrel::CMessage> owned(message);
    auto* error = dynamic_cast<ambrel::SchemaErrorMessage*>(message);
    if (error && error->GetErrorType() == ambrel::SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY)
        static_cast<EffectHost*>(context)->outOfMemoryReported_ = true;
}

// True with an empty list means the manager answered and named no effects.
bool EffectHost::QueryEffects(std::vector<InstalledEffect>& effects) {
    effects.clear();
    if (!manager_) return false;
    ambrel::EffectQueryMessage request;
    std::unique_ptr<ambrel::CMessage> reply(manager_->MessageReceiver(&request));
    auto* answer = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    if (!answer) return false;
    InstalledEffect effect;
    for (bool more = answer->GetFirstEffect(effect.name, effect.classId); more;
         more = answer->GetNextEffect(effect.name, effect.classId))
        effects.push_back(effect);
    return true;
}

EffectHost::FilterRequest EffectHost::RequestFilter(const std::string& name, const CLSID& classId) {
    FilterRequest result;
    if (!manager_) return result;
    // Cleared before sending because the sink sets it during MessageReceiver; a report from an
    // earlier request would otherwise count against this one.
    outOfMemoryReported_ = false;
    ambrel::CreateEffectFilterMessage request;
    request.SetEffect(name, classId);
    std::unique_ptr<ambrel::CMessage> reply(manager_->MessageReceiver(&request));
    result.outOfMemory = outOfMemoryReported_;
    auto* answer = dynamic_cast<ambrel::CreateEffectFilterMessage*>(reply.get());
    // Kept apart from the filter, since a reply may arrive with no filter in it.
    result.replied = answer != nullptr;
    if (answer) result.filter.reset(answer->GetFilter());
    return result;
}

}  // namespace qxreg
