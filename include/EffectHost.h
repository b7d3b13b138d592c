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
 * it: the two factories, a sink for dispatched messages, an effect manager
 * made through the framework by the factory name "CEffectManager", and COM
 * for the calling thread when a filter made through COM first needs it.
 * effectmanager::HostSetup is the same without an effect manager, for hosts
 * that make their own.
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
 * exports nothing new for it, and the host links no COM library for it (ole32
 * is loaded from the system folder when COM is first needed). A host that
 * sets itself up by hand can still use effectmanager::QueryEffects() to tell
 * the two kinds of "no answer" apart.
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

/** @brief How a host's thread gets COM, which the effect manager needs only
           for effects without a framework class (DirectShow filters made
           through COM). */
enum class ComSetUp {
    /** COM is initialised for the calling thread (apartment-threaded) the
        first time a filter made through COM cannot be made without it, and
        uninitialised when the host goes. A host that only lists effects, or
        makes framework filters only, never starts COM (nor loads ole32). */
    WhenNeeded,
    /** The caller's thread has COM already, from before the host is made
        until after it is gone: the host never initialises it. */
    ByCaller,
};

/** @brief The outcome of one filter request. */
struct FilterRequest {
    /** The effect manager answered with a CreateEffectFilterMessage. */
    bool replied = false;
    /** A SchemaErrorMessage reporting exhausted memory was dispatched while
        the filter was made; there is no answer then. */
    bool outOfMemory = false;
    /** The filter; null when the effect's filter could not be made (its
        module or class is missing, its constructor failed, COM refused it or
        could not be initialised). */
    FilterPtr filter;
};

/** @cond INTERNAL */
namespace detail {

/* Whether the effect manager makes the effect through COM: by its own
   reading of "Class Name" (a protected member, reached the way the language
   allows a derived class to name it). */
struct ClassNameRule : ambrel::CEffectManager {
    static bool MadeThroughCom(ambrel::CEffectManager& manager, const CLSID& classId) {
        char keyPath[1024];
        DWORD needed = 0;
        if (QXQueryRegistrySubKeyNameForComponent(classId, keyPath, sizeof keyPath, &needed) != QXINTRFC_OK)
            return true;
        char className[260];
        return !(manager.*&ClassNameRule::GetFilterClassName)(keyPath, className);
    }
};

/* ole32 from the system folder, loaded only when COM is first needed: it
   brings a dozen DLLs with it, which a host that never makes a filter through
   COM should not pay for at its start. */
inline HMODULE LoadSystemOle32() {
    HMODULE module = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A system that predates the flag: the folder's full path.
    wchar_t path[MAX_PATH];
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH - 11);
    if (folder == 0 || folder >= MAX_PATH - 11) return nullptr;
    lstrcpyW(path + folder, L"\\ole32.dll");
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace detail
/** @endcond */

/**
 * @brief What the effect manager needs of its host, without an effect
 *        manager of its own: for hosts that make their effect managers
 *        themselves (several, or when they choose). EffectHost is this with
 *        one effect manager.
 *
 * Construction: factories for "EffectQueryMessage" and "SchemaErrorMessage"
 * unless the framework already knows factories of those names, and the
 * framework's message sink, which keeps every dispatched message for
 * TakeDispatched(). COM as @p com says. Destruction undoes each step in
 * reverse order.
 *
 * The framework has one message sink per process, so at most one HostSetup
 * (or EffectHost, or other sink owner) at a time. Use it from the thread that
 * made it. Effect managers it made, and their filters, must go before it.
 */
class HostSetup {
public:
    /** @param hostName the name of the host's own framework component, the
               creator of the effect managers.
        @param com      how the thread gets COM. */
    explicit HostSetup(const char* hostName = "EffectHost", ComSetUp com = ComSetUp::WhenNeeded)
        : component_(hostName), comSetUp_(com) {
        // A second factory of a name would only shadow one made elsewhere.
        if (!ambrel::FindObjectFactory("EffectQueryMessage"))
            queryFactory_.emplace("EffectQueryMessage", "Message", false, 0, 0, "The effect manager's answer to a query",
                                  "Registered by effectmanager::HostSetup");
        if (!ambrel::FindObjectFactory("SchemaErrorMessage"))
            errorFactory_.emplace("SchemaErrorMessage", "Message", false, 0, 0, "The effect manager's error report",
                                  "Registered by effectmanager::HostSetup");
        ambrel::SetMessageSink(&HostSetup::Sink, this);
    }

    ~HostSetup() {
        ambrel::SetMessageSink(nullptr, nullptr);
        dispatched_.clear();
        errorFactory_.reset();
        queryFactory_.reset();
        if (comInitialized_) {
            using Uninitialize = void(WINAPI*)();
            reinterpret_cast<Uninitialize>(reinterpret_cast<void*>(GetProcAddress(ole32_, "CoUninitialize")))();
        }
        if (ole32_) FreeLibrary(ole32_);
    }

    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    /** @brief The host's own component, to make framework objects by name. */
    ambrel::CComponent& component() { return component_; }

    /**
     * @brief A new effect manager, made through the framework by the name
     *        "CEffectManager"; the caller owns its one reference.
     * @param error set to what failed when there is none; may be null.
     * @return null when the framework knows no "CEffectManager" (is
     *         EffectManager.dll loaded?) or makes something else by that name.
     */
    ComponentPtr<ambrel::CEffectManager> CreateManager(std::string* error = nullptr) {
        std::unique_ptr<ambrel::CBaseObject> object(component_.CreateObject("CEffectManager"));
        if (auto* manager = dynamic_cast<ambrel::CEffectManager*>(object.get())) {
            object.release();
            return ComponentPtr<ambrel::CEffectManager>(manager);
        }
        if (error)
            *error = object ? "the framework's \"CEffectManager\" is not the effect manager"
                            : "the framework knows no \"CEffectManager\" (is EffectManager.dll loaded?)";
        if (auto* component = dynamic_cast<ambrel::CComponent*>(object.get())) {
            object.release();
            component->Release();
        }
        return nullptr;
    }

    /**
     * @brief Asks @p manager for the filter of @p effect with a
     *        CreateEffectFilterMessage naming it.
     *
     * A framework class named by the effect's "Class Name" is made from its
     * module (loaded once, kept until the manager goes); an effect without
     * one is made through COM as a DirectShow filter and wrapped. With
     * ComSetUp::WhenNeeded, such an effect that could not be made on a
     * thread without COM is asked for once more after COM is initialised for
     * the thread, once for the life of the host. The caller owns the filter's
     * reference and releases it before the manager.
     */
    FilterRequest CreateFilter(ambrel::CEffectManager& manager, const Effect& effect) {
        FilterRequest result = Request(manager, effect);
        if (!result.filter && result.replied && comSetUp_ == ComSetUp::WhenNeeded && !comTried_ &&
            detail::ClassNameRule::MadeThroughCom(manager, effect.classId) && StartCom())
            result = Request(manager, effect);
        return result;
    }

    /** @brief The messages dispatched to the host since the last call, in
               order; the caller owns them. */
    std::vector<std::unique_ptr<ambrel::CMessage>> TakeDispatched() {
        std::lock_guard<std::mutex> lock(dispatchedLock_);
        return std::exchange(dispatched_, {});
    }

private:
    FilterRequest Request(ambrel::CEffectManager& manager, const Effect& effect) {
        FilterRequest result;
        const std::size_t before = CountOutOfMemory();
        ambrel::CreateEffectFilterMessage request;
        request.SetEffect(effect.name, effect.classId);
        std::unique_ptr<ambrel::CMessage> reply(manager.MessageReceiver(&request));
        result.outOfMemory = CountOutOfMemory() != before;
        auto* answer = dynamic_cast<ambrel::CreateEffectFilterMessage*>(reply.get());
        result.replied = answer != nullptr;
        if (answer) result.filter.reset(answer->GetFilter());
        return result;
    }

    // True when the thread has COM now: initialised here, or in the
    // multithreaded apartment already.
    bool StartCom() {
        comTried_ = true;
        ole32_ = detail::LoadSystemOle32();
        using Initialize = HRESULT(WINAPI*)(LPVOID, DWORD);
        auto initialize = ole32_ ? reinterpret_cast<Initialize>(
                                       reinterpret_cast<void*>(GetProcAddress(ole32_, "CoInitializeEx")))
                                 : nullptr;
        if (!initialize || !GetProcAddress(ole32_, "CoUninitialize")) return false;
        const HRESULT hr = initialize(nullptr, COINIT_APARTMENTTHREADED);
        comInitialized_ = SUCCEEDED(hr);
        return comInitialized_ || hr == RPC_E_CHANGED_MODE;
    }

    static void Sink(ambrel::CComponent*, ambrel::CMessage* message, void* context) {
        auto* host = static_cast<HostSetup*>(context);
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

    std::optional<ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage>> queryFactory_;
    std::optional<ambrel::ObjectFactoryClass<ambrel::SchemaErrorMessage>> errorFactory_;
    ambrel::CComponent component_;
    ComSetUp comSetUp_;
    bool comTried_ = false;
    bool comInitialized_ = false;
    HMODULE ole32_ = nullptr;
    std::mutex dispatchedLock_;
    std::vector<std::unique_ptr<ambrel::CMessage>> dispatched_;
    std::size_t outOfMemoryReports_ = 0;
};

/**
 * @brief A host of the effect manager, ready for queries once constructed:
 *        a HostSetup and one effect manager made by it.
 *
 * Construction, in order: the factories and the message sink of HostSetup,
 * then the effect manager, made through the framework by the name
 * "CEffectManager". COM is not initialised then: by default the first filter
 * made through COM does it (ComSetUp::WhenNeeded); a host whose thread has
 * COM already says so with ComSetUp::ByCaller. Destruction undoes each step
 * in reverse order.
 *
 * The framework has one message sink per process, so at most one EffectHost
 * (or other sink owner) at a time. Use the host from the thread that made
 * it. Filters come from modules that the effect manager loaded and unloads
 * when it goes: release every filter before the host.
 */
class EffectHost {
public:
    /** @brief The outcome of one filter request (effectmanager::FilterRequest). */
    using FilterRequest = effectmanager::FilterRequest;

    /** @param hostName the name of the host's own framework component,
               the creator of the effect manager.
        @param com      how the thread gets COM. */
    explicit EffectHost(const char* hostName = "EffectHost", ComSetUp com = ComSetUp::WhenNeeded)
        : setup_(hostName, com), manager_(setup_.CreateManager(&error_)) {}

    EffectHost(const EffectHost&) = delete;
    EffectHost& operator=(const EffectHost&) = delete;

    /** @brief True when the effect manager was made; otherwise error() says why. */
    bool ready() const { return manager_ != nullptr; }
    /** @brief Empty when ready(); otherwise what failed, in words. */
    const std::string& error() const { return error_; }

    /** @brief The effect manager; null when not ready(). Owned by the host. */
    ambrel::CEffectManager* manager() const { return manager_.get(); }
    /** @brief The host's own component, to make framework objects by name. */
    ambrel::CComponent& component() { return setup_.component(); }
    /** @brief The set-up below the effect manager. */
    HostSetup& setup() { return setup_; }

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

    /**
     * @brief Asks the effect manager for the filter of @p effect, as
     *        HostSetup::CreateFilter() does; an empty result when not ready().
     */
    FilterRequest CreateFilter(const Effect& effect) {
        if (!manager_) return FilterRequest();
        return setup_.CreateFilter(*manager_, effect);
    }

    /** @brief The messages dispatched to the host since the last call, in
               order; the caller owns them. */
    std::vector<std::unique_ptr<ambrel::CMessage>> TakeDispatched() { return setup_.TakeDispatched(); }

private:
    HostSetup setup_;
    std::string error_;
    ComponentPtr<ambrel::CEffectManager> manager_;
};

}  // namespace effectmanager

#endif /* EFFECTHOST_H */
