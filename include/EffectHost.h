/**
 * @file EffectHost.h
 * @brief Hosting the effect manager in one object: what a host must set up
 *        before its first query, the query itself, and filter requests.
 *
 * The effect manager answers an ambrel::EffectQueryMessage with a new
 * "EffectQueryMessage" and reports exhausted memory with a dispatched
 * "SchemaErrorMessage", both made through the framework by name. It
 * registers no factory for either: the host does. Without them a query gets
 * no answer at all, exactly as when no effect category exists, and a
 * dispatched error is destroyed unseen. effectmanager::EffectHost does all of
 * it: COM for the calling thread, the two factories, a sink for dispatched
 * messages and an effect manager made through the framework by the factory
 * name "CEffectManager".
 *
 * @code
 *   effectmanager::EffectHost host;
 *   if (!host.ready()) { std::puts(host.error().c_str()); return 1; }
 *   std::vector<effectmanager::Effect> effects;
 *   effectmanager::QueryStatus status = host.QueryEffects(effects);
 *   if (status != effectmanager::QueryStatus::Listed) { std::puts(effectmanager::Describe(status)); return 1; }
 *   for (const effectmanager::Effect& effect : effects) {
 *       effectmanager::EffectHost::FilterRequest request = host.CreateFilter(effect);
 *       // request.filter: the filter, released by the smart pointer
 *   }
 * @endcode
 *
 * Everything here is inline and compiled into the host; EffectManager.dll
 * exports nothing new for it. A host that sets itself up by hand can still
 * use effectmanager::QueryEffects() to tell the two kinds of "no answer" apart.
 */
#ifndef EFFECTHOST_H
#define EFFECTHOST_H

#include "EffectManager.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace effectmanager {

/** @brief Gives back a framework component's reference (CComponent::Release). */
struct ComponentReleaser {
    /** @brief Releases @p component; null is ignored. */
    void operator()(ambrel::CComponent* component) const {
        if (component) component->Release();
    }
};
/** @brief Owns one reference to a framework component. */
template <class T>
using ComponentPtr = std::unique_ptr<T, ComponentReleaser>;
/** @brief Owns one reference to an effect filter. */
using FilterPtr = ComponentPtr<ambrel::CFilter>;

/** @brief An installed effect as the effect manager lists it. */
struct Effect {
    std::string name;  /**< The friendly name; empty when it cannot be read. */
    CLSID classId;     /**< The effect's class identifier. */
};

/** @brief What became of an effect query. */
enum class QueryStatus {
    /** The effect manager answered; the list holds every installed effect,
        and is empty when the effect category exists but holds none. */
    Listed,
    /** No answer because the framework cannot make the reply: no factory
        "EffectQueryMessage" is known, or it makes no EffectQueryMessage.
        The host registered no reply class; EffectHost does it. */
    NoReplyClass,
    /** No answer because the effect category "CATEGORY_Effect" is missing
        (no effect was ever installed on the machine) or cannot be read. */
    CategoryUnreadable,
};

/** @brief The status in words, for a host's messages. */
inline const char* Describe(QueryStatus status) {
    switch (status) {
    case QueryStatus::Listed:
        return "the effect manager listed the installed effects";
    case QueryStatus::NoReplyClass:
        return "no answer: the framework cannot make an \"EffectQueryMessage\" "
               "(the host registered no factory for the reply)";
    case QueryStatus::CategoryUnreadable:
        return "no answer: the effect category is missing or cannot be read";
    }
    return "unknown query status";
}

/**
 * @brief Sends an effect query to @p effectManager and lists the answer.
 *
 * @param effectManager the effect manager (any component; the query is
 *        answered by whatever its MessageReceiver does).
 * @param effects       replaced by the effects in the order of the answer;
 *        emptied when there is no answer.
 * @return ::QueryStatus::Listed when there was an answer. Without one, the
 *         framework is asked for an "EffectQueryMessage" once more:
 *         ::QueryStatus::NoReplyClass when it cannot make one, otherwise
 *         ::QueryStatus::CategoryUnreadable. Exceptions of the effect manager
 *         (std::bad_alloc) pass to the caller.
 */
inline QueryStatus QueryEffects(ambrel::CComponent& effectManager, std::vector<Effect>& effects) {
    effects.clear();
    ambrel::EffectQueryMessage request;
    std::unique_ptr<ambrel::CMessage> reply(effectManager.MessageReceiver(&request));
    auto* answer = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    if (!answer) {
        std::unique_ptr<ambrel::CBaseObject> probe(effectManager.CreateObject("EffectQueryMessage"));
        return dynamic_cast<ambrel::EffectQueryMessage*>(probe.get()) ? QueryStatus::CategoryUnreadable
                                                                       : QueryStatus::NoReplyClass;
    }
    Effect effect;
    for (bool more = answer->GetFirstEffect(effect.name, effect.classId); more;
         more = answer->GetNextEffect(effect.name, effect.classId))
        effects.push_back(effect);
    return QueryStatus::Listed;
}

/**
 * @brief A host of the effect manager, ready for queries once constructed.
 *
 * Construction, in order: COM for the calling thread (apartment-threaded;
 * a thread already in COM is used as it is), factories for
 * "EffectQueryMessage" and "SchemaErrorMessage" unless the framework already
 * knows factories of those names, the framework's message sink (which keeps
 * every dispatched message for TakeDispatched()), and the effect manager,
 * made through the framework by the name "CEffectManager". Destruction
 * undoes each step in reverse order.
 *
 * The framework has one message sink per process, so at most one EffectHost
 * (or other sink owner) at a time. Use the host from the thread that made
 * it. Filters come from modules that the effect manager loaded and unloads
 * when it goes: release every filter before the host.
 */
class EffectHost {
public:
    /** @param hostName the name of the host's own framework component,
               the creator of the effect manager. */
    explicit EffectHost(const char* hostName = "EffectHost") : component_(hostName) {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        comInitialized_ = SUCCEEDED(com);
        if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
            error_ = "COM could not be initialised for this thread";
            return;
        }
        // A second factory of a name would only shadow one made elsewhere.
        if (!ambrel::FindObjectFactory("EffectQueryMessage"))
            queryFactory_.emplace("EffectQueryMessage", "Message", false, 0, 0, "The effect manager's answer to a query",
                                  "Registered by effectmanager::EffectHost");
        if (!ambrel::FindObjectFactory("SchemaErrorMessage"))
            errorFactory_.emplace("SchemaErrorMessage", "Message", false, 0, 0, "The effect manager's error report",
                                  "Registered by effectmanager::EffectHost");
        ambrel::SetMessageSink(&EffectHost::Sink, this);
        sinkInstalled_ = true;

        std::unique_ptr<ambrel::CBaseObject> object(component_.CreateObject("CEffectManager"));
        auto* manager = dynamic_cast<ambrel::CEffectManager*>(object.get());
        if (!manager) {
            error_ = object ? "the framework's \"CEffectManager\" is not the effect manager"
                            : "the framework knows no \"CEffectManager\" (is EffectManager.dll loaded?)";
            if (auto* component = dynamic_cast<ambrel::CComponent*>(object.get())) {
                object.release();
                component->Release();
            }
            return;
        }
        object.release();
        manager_.reset(manager);
    }

    ~EffectHost() {
        manager_.reset();
        if (sinkInstalled_) ambrel::SetMessageSink(nullptr, nullptr);
        dispatched_.clear();
        errorFactory_.reset();
        queryFactory_.reset();
        if (comInitialized_) CoUninitialize();
    }

    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    /** @brief True when the effect manager was made; otherwise error() says why. */
    bool ready() const { return manager_ != nullptr; }
    /** @brief Empty when ready(); otherwise what failed, in words. */
    const std::string& error() const { return error_; }

    /** @brief The effect manager; null when not ready(). Owned by the host. */
    ambrel::CEffectManager* manager() const { return manager_.get(); }
    /** @brief The host's own component, to make framework objects by name. */
    ambrel::CComponent& component() { return component_; }

    /**
     * @brief The installed effects, by effectmanager::QueryEffects().
     * @return as effectmanager::QueryEffects(); ::QueryStatus::NoReplyClass
     *         when the host is not ready().
     */
    QueryStatus QueryEffects(std::vector<Effect>& effects) {
        effects.clear();
        if (!manager_) return QueryStatus::NoReplyClass;
        return effectmanager::QueryEffects(*manager_, effects);
    }

    /** @brief The outcome of one filter request. */
    struct FilterRequest {
        /** The effect manager answered with a CreateEffectFilterMessage. */
        bool replied = false;
        /** A SchemaErrorMessage reporting exhausted memory was dispatched
            while the filter was made; there is no answer then. */
        bool outOfMemory = false;
        /** The filter; null when the effect's filter could not be made (its
            module or class is missing, its constructor failed, COM refused it). */
        FilterPtr filter;
    };

    /**
     * @brief Asks the effect manager for the filter of @p effect with a
     *        CreateEffectFilterMessage naming it.
     *
     * A framework class named by the effect's "Class Name" is made from its
     * module (loaded once, kept until the host goes); an effect without one is
     * made through COM as a DirectShow filter and wrapped. The caller owns the
     * filter's reference and releases it before the host.
     */
    FilterRequest CreateFilter(const Effect& effect) {
        FilterRequest result;
        if (!manager_) return result;
        const std::size_t before = CountOutOfMemory();
        ambrel::CreateEffectFilterMessage request;
        request.SetEffect(effect.name, effect.classId);
        std::unique_ptr<ambrel::CMessage> reply(manager_->MessageReceiver(&request));
        result.outOfMemory = CountOutOfMemory() != before;
        auto* answer = dynamic_cast<ambrel::CreateEffectFilterMessage*>(reply.get());
        result.replied = answer != nullptr;
        if (answer) result.filter.reset(answer->GetFilter());
        return result;
    }

    /** @brief The messages dispatched to the host since the last call, in
               order; the caller owns them. */
    std::vector<std::unique_ptr<ambrel::CMessage>> TakeDispatched() {
        std::lock_guard<std::mutex> lock(dispatchedLock_);
        return std::exchange(dispatched_, {});
    }

private:
    static void Sink(ambrel::CComponent*, ambrel::CMessage* message, void* context) {
        auto* host = static_cast<EffectHost*>(context);
        std::unique_ptr<ambrel::CMessage> owned(message);
        std::lock_guard<std::mutex> lock(host->dispatchedLock_);
        auto* error = dynamic_cast<ambrel::SchemaErrorMessage*>(message);
        if (error && error->GetErrorType() == ambrel::SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY)
            ++host->outOfMemoryReports_;
        host->dispatched_.push_back(std::move(owned));
    }

    std::size_t CountOutOfMemory() {
        std::lock_guard<std::mutex> lock(dispatchedLock_);
        return outOfMemoryReports_;
    }

    bool comInitialized_ = false;
    bool sinkInstalled_ = false;
    std::optional<ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage>> queryFactory_;
    std::optional<ambrel::ObjectFactoryClass<ambrel::SchemaErrorMessage>> errorFactory_;
    ambrel::CComponent component_;
    ComponentPtr<ambrel::CEffectManager> manager_;
    std::mutex dispatchedLock_;
    std::vector<std::unique_ptr<ambrel::CMessage>> dispatched_;
    std::size_t outOfMemoryReports_ = 0;
    std::string error_;
};

}  // namespace effectmanager

#endif /* EFFECTHOST_H */
