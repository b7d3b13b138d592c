/**
 * @file VemCore.h
 * @brief The component framework's core library, VemCore.vem: objects,
 *        components, messages, factories and the framework exception.
 *
 * Objects are made by name through factories. A factory is known to the
 * framework from its construction to its destruction, so a module makes its
 * classes available by holding static factory objects. Components carry a
 * reference count: a factory hands a component out with one reference, and
 * the last Release destroys it. Messages belong to whoever holds them; a
 * message handed to DispatchMessage belongs to the framework, which passes it
 * to the host's sink.
 */
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <new>
#include <string>
#include <typeinfo>

/** @cond INTERNAL */
#if defined(VEMCORE_BUILD)
#define VEMCORE_API __declspec(dllexport)
#else
#define VEMCORE_API __declspec(dllimport)
#endif

// The queue's lock, event and copy members are exported by EffectManager.dll,
// not by this library.
#if defined(EFFECTMANAGER_BUILD)
#define VEMQUEUE_API __declspec(dllexport)
#else
#define VEMQUEUE_API __declspec(dllimport)
#endif
/** @endcond */

namespace ambrel {

class CBaseObject;
class CComponent;
class CMessage;
class CObjectFactory;

/** @brief The root of every framework object. */
class VEMCORE_API CBaseObject {
public:
    /** @brief No factory. */
    CBaseObject();
    /** @brief Copies the factory pointer. */
    CBaseObject(const CBaseObject& other);
    /** @brief Copies the factory pointer. */
    CBaseObject& operator=(const CBaseObject& other);
    virtual ~CBaseObject();

    /** @brief Called by the factory that made the object, before Initialize(). */
    virtual void BaseInitialize(CObjectFactory* factory);

protected:
    /** @brief The object's own preparation once the framework knows it; nothing here. */
    virtual void Initialize();

public:
    /** @brief Objects that are not components answer nothing (null). */
    virtual CMessage* MessageReceiver(CMessage* message);

    /** @brief The factory that made the object; null for objects made without one. */
    CObjectFactory* GetFactory() const { return factory_; }

    /** @brief Framework objects come from the framework's object heap (see
               SetAllocationGate()); exhaustion throws std::bad_alloc. */
    static void* operator new(std::size_t size);
    /** @brief Gives the memory back to the framework's object heap. */
    static void operator delete(void* memory) noexcept;

private:
    friend class CObjectFactory;
    CObjectFactory* factory_ = nullptr;
};

/** @brief A message between components, named by its class. */
class VEMCORE_API CMessage : public CBaseObject {
public:
    /** @brief A message named @p name (by convention its class name). */
    explicit CMessage(const char* name);
    /** @brief Copies the name. */
    CMessage(const CMessage& other);
    /** @brief Copies the name. */
    CMessage& operator=(const CMessage& other);
    ~CMessage() override;

    /** @brief The message's name. */
    const std::string& GetMessageName() const { return name_; }

private:
    std::string name_;
};

// <windows.h> renames DispatchMessage to DispatchMessageA or DispatchMessageW;
// the member keeps its own name, and the two forwarders below keep calls of
// it compiling wherever that macro is in force.
/** @cond INTERNAL */
#pragma push_macro("DispatchMessage")
#undef DispatchMessage
/** @endcond */

/**
 * @brief A framework component: an object with a name and a reference count
 *        that answers messages and makes other objects by name.
 */
class VEMCORE_API CComponent : public CBaseObject {
public:
    /** @brief A component named @p name (null is the empty name), count 0. */
    explicit CComponent(const char* name);
    ~CComponent() override;
    CComponent(const CComponent&) = delete;
    CComponent& operator=(const CComponent&) = delete;

    /** @brief Takes the reference that the creator hands out with the component. */
    void BaseInitialize(CObjectFactory* factory) override;
    /** @brief Default handling: components answer nothing (null) unless they know better. */
    CMessage* MessageReceiver(CMessage* message) override;

    /** @brief An object made by the factory known under @p name, with this
               component as creator, or null when no factory has that name.
               The caller owns it; the factory's exceptions pass through. */
    CBaseObject* CreateObject(const std::string& name);
    /** @brief A component of the class registered under @p className, with
               one reference for the caller; throws CExcept when there is no
               such factory (CExcept::ERRORCODE_FACTORY_NOT_FOUND) or its object
               is not a component (CExcept::ERRORCODE_NOT_A_COMPONENT). */
    CComponent* CreateComponent(const std::string& className);

    /** @brief The component's name. */
    const std::string& GetName() const { return name_; }

    /** @brief Adds a reference; the new count. Safe from any thread. */
    long AddRef();
    /** @brief Gives a reference back and destroys the component when the
               count falls to zero; the new count. */
    long Release();
    /** @brief The current count. */
    long GetRefCount() const;

protected:
    /** @brief Hands @p message to the framework, which delivers it to the
               host's sink (SetMessageSink()); the caller keeps no pointer to it. */
    void DispatchMessage(CMessage* message);
    /** @brief DispatchMessage(), where <windows.h> renamed it. */
    void DispatchMessageA(CMessage* message) { DispatchMessage(message); }
    /** @brief DispatchMessage(), where <windows.h> renamed it. */
    void DispatchMessageW(CMessage* message) { DispatchMessage(message); }

private:
    std::string name_;
    volatile LONG refCount_ = 0;
};

/** @cond INTERNAL */
#pragma pop_macro("DispatchMessage")
/** @endcond */

/**
 * @brief Makes objects of one class by name; known to the framework from its
 *        construction to its destruction. Hold one as a static object of the
 *        module that defines the class (see ObjectFactoryClass).
 */
class VEMCORE_API CObjectFactory {
public:
    /**
     * @brief Once constructed, the factory is known by @p name; its destructor
     *        withdraws it. Of several factories of one name, the latest made
     *        is found.
     * @param name        the name objects are made by, e.g. a filter's "Class Name".
     * @param kind        what the objects are: "Component" or "Message" by convention.
     * @param flag, first, second descriptive values the framework keeps and
     *                    does not interpret.
     * @param description what the class does, in words.
     * @param usageNotes  notes for users of the class.
     * Null texts are kept as empty ones.
     */
    CObjectFactory(const char* name, const char* kind, bool flag, short first, short second, const char* description,
                   const char* usageNotes);
    virtual ~CObjectFactory();
    CObjectFactory(const CObjectFactory&) = delete;
    CObjectFactory& operator=(const CObjectFactory&) = delete;

    /** @brief The factory's own preparation; nothing here. */
    virtual void Initialize();
    /** @brief A new object with @p creator as its creator, prepared by
               InitializeObject(); the caller owns it. */
    virtual CBaseObject* NewObject(CComponent* creator) = 0;
    /** @brief The type of the objects made. */
    virtual const std::type_info& GetObjectType() const = 0;

    /** @brief Prepares a new object: BaseInitialize() with this factory, then Initialize(). */
    void InitializeObject(CBaseObject* object, CComponent* creator);

    /** @brief The name objects are made by. */
    const std::string& GetName() const { return name_; }
    /** @brief The kind given at construction. */
    const std::string& GetKind() const { return kind_; }
    /** @brief The flag given at construction. */
    bool GetFlag() const { return flag_; }
    /** @brief The first number given at construction. */
    short GetFirstNumber() const { return first_; }
    /** @brief The second number given at construction. */
    short GetSecondNumber() const { return second_; }
    /** @brief The description given at construction. */
    const std::string& GetDescription() const { return description_; }
    /** @brief The usage notes given at construction. */
    const std::string& GetUsageNotes() const { return usageNotes_; }
    /** @brief The size of the factory object, as its class recorded it. */
    std::size_t GetFactorySize() const { return factorySize_; }
    /** @brief The size of the objects made, as the factory's class recorded it. */
    std::size_t GetObjectSize() const { return objectSize_; }

protected:
    /** @brief Records the sizes GetFactorySize() and GetObjectSize() report. */
    void SetSizes(std::size_t factorySize, std::size_t objectSize);

private:
    std::string name_;
    std::string kind_;
    bool flag_;
    short first_;
    short second_;
    std::string description_;
    std::string usageNotes_;
    std::size_t factorySize_ = 0;
    std::size_t objectSize_ = 0;
};

/**
 * @brief The factory of class @p T (default-constructible, derived from
 *        CBaseObject): `new T`, then InitializeObject(); an exception of the
 *        preparation destroys the object again and passes on.
 */
template <class T>
class ObjectFactoryClass : public CObjectFactory {
public:
    /** @brief As CObjectFactory::CObjectFactory(). */
    ObjectFactoryClass(const char* name, const char* kind, bool flag, short first, short second,
                       const char* description, const char* usageNotes)
        : CObjectFactory(name, kind, flag, first, second, description, usageNotes) {
        SetSizes(sizeof(*this), sizeof(T));
    }

    /** @brief A new, prepared @p T. */
    CBaseObject* NewObject(CComponent* creator) override {
        T* object = new T;
        try {
            InitializeObject(object, creator);
        } catch (...) {
            delete object;
            throw;
        }
        return object;
    }

    /** @brief typeid(T). */
    const std::type_info& GetObjectType() const override { return typeid(T); }
};

/** @brief The framework's exception: a description, the component where the
           failure arose, and a type name. Thrown by value, caught by reference. */
struct VEMCORE_API CExcept : public CBaseObject {
    /** @brief The framework's own failures. */
    enum ERRORCODE {
        ERRORCODE_UNSPECIFIED = 0,        /**< Any failure of another module. */
        ERRORCODE_FACTORY_NOT_FOUND = 1,  /**< No factory has the name asked for. */
        ERRORCODE_NOT_A_COMPONENT = 2,    /**< The factory's object is no component. */
    };

    /** @brief A failure of another module: ERRORCODE_UNSPECIFIED, type name "CExcept".
        @param description the failure in words.
        @param component   where it arose; may be null; not owned.
        @param extra       anything more the raiser wants to carry. */
    CExcept(const std::string& description, const CComponent* component, const std::string& extra);
    /** @brief The framework's own failures carry a code. */
    CExcept(ERRORCODE code, const std::string& description, const CComponent* component);
    /** @brief Copies every field. */
    CExcept(const CExcept& other);
    /** @brief Copies every field. */
    CExcept& operator=(const CExcept& other);
    ~CExcept() override;

    /** @brief The code. */
    virtual ERRORCODE What() const;
    /** @brief The description. */
    virtual const char* WhatAsString() const;
    /** @brief Nothing to give back in this framework; derived exceptions may have. */
    virtual void Cleanup() const;

    /** @brief The failure in words. */
    const std::string& GetDescription() const { return description_; }
    /** @brief The component where it arose, or null. */
    const CComponent* GetComponent() const { return component_; }
    /** @brief The raiser's extra text. */
    const std::string& GetExtra() const { return extra_; }
    /** @brief The class name of the exception. */
    const std::string& GetTypeName() const { return typeName_; }

protected:
    /** The class name of the exception; derived classes set their own. */
    std::string typeName_;

private:
    ERRORCODE code_;
    std::string description_;
    const CComponent* component_;
    std::string extra_;
};

/** @brief The factory known under @p name (the latest made of that name), or null. */
VEMCORE_API CObjectFactory* FindObjectFactory(const std::string& name);

/** @brief Receives every dispatched message and owns it from then on. */
using MessageSink = void (*)(CComponent* sender, CMessage* message, void* context);
/** @brief Installs the process's one message sink, replacing any other; null
           removes it. Without a sink the framework destroys dispatched
           messages. The sink is called on the dispatching thread. */
VEMCORE_API void SetMessageSink(MessageSink sink, void* context);

/** @brief Asked before each allocation of the framework's object heap; false
           refuses it. */
using AllocationGate = bool (*)(std::size_t size, void* context);
/** @brief Installs the allocation gate; a refusal is reported as
           std::bad_alloc, exactly as an exhausted heap. Null removes it. Set
           it while no other thread makes framework objects. */
VEMCORE_API void SetAllocationGate(AllocationGate gate, void* context);

/**
 * @brief A queue of message references with an event that tells it is active
 *        and a lock of its own.
 *
 * Construction (which creates the event and the lock) and destruction belong
 * to this library; a copy owns a duplicate of the event handle, so every
 * queue closes exactly the handle it holds.
 */
class MessageQueue {
public:
    /** @brief A queued item, a reference to a message: as wide as a pointer,
               so 32 bits on 32-bit Windows. */
    typedef DWORD_PTR Entry;

    /** @brief An empty queue with its event (manual-reset, not signalled) and its lock. */
    VEMCORE_API MessageQueue();
    /** @brief Closes the queue's event handle and its lock. */
    VEMCORE_API ~MessageQueue();

    /** @brief Copies the entries and the first field (taking no lock: hold
               @p other's with LockQueue() when other threads use it); the copy
               gets a duplicate of the event handle and a lock of its own. */
    VEMQUEUE_API MessageQueue(const MessageQueue& other);
    /** @brief As the copy constructor; the queue closes its own event handle
               and keeps its own lock. */
    VEMQUEUE_API MessageQueue& operator=(const MessageQueue& other);

    /** @brief The event handle that tells the queue is active; owned by the queue. */
    VEMQUEUE_API void* GetQueueActiveEvent();
    /** @brief Takes the queue's lock (re-entrant on one thread). */
    VEMQUEUE_API void LockQueue();
    /** @brief Releases the queue's lock. */
    VEMQUEUE_API void UnlockQueue();

    /** @brief Appends an entry (the framework's own access). */
    VEMCORE_API void PushEntry(Entry entry);
    /** @brief The entries in order. */
    VEMCORE_API const std::list<Entry>& GetEntries() const;
    /** @brief The first field. */
    VEMCORE_API DWORD GetFirstField() const;
    /** @brief Sets the first field. */
    VEMCORE_API void SetFirstField(DWORD value);

private:
    DWORD firstField_;
    std::list<Entry> entries_;
    HANDLE queueActiveEvent_;
    CRITICAL_SECTION queueLock_;
};

}  // namespace ambrel
