// The component framework's core library, VemCore.vem: objects, components,
// messages, factories and the framework exception.
//
// Objects are made by name through factories. A factory is known to the
// framework from its construction to its destruction, so a module makes its
// classes available by holding static factory objects. Components carry a
// reference count: a factory hands a component out with one reference, and the
// last Release destroys it. Messages belong to whoever holds them; a message
// handed to DispatchMessage belongs to the framework, which passes it to the
// host's sink.
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <new>
#include <string>
#include <typeinfo>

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

namespace ambrel {

class CBaseObject;
class CComponent;
class CMessage;
class CObjectFactory;

class VEMCORE_API CBaseObject {
public:
    CBaseObject();
    CBaseObject(const CBaseObject& other);
    CBaseObject& operator=(const CBaseObject& other);
    virtual ~CBaseObject();

    // Called by the factory that made the object, before Initialize.
    virtual void BaseInitialize(CObjectFactory* factory);

protected:
    // The object's own preparation once the framework knows it; nothing here.
    virtual void Initialize();

public:
    // Objects that are not components answer nothing.
    virtual CMessage* MessageReceiver(CMessage* message);

    // The factory that made the object; null for objects made without one.
    CObjectFactory* GetFactory() const { return factory_; }

    // Framework objects come from the framework's object heap (see
    // SetAllocationGate); exhaustion is reported as std::bad_alloc.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

private:
    friend class CObjectFactory;
    CObjectFactory* factory_ = nullptr;
};

class VEMCORE_API CMessage : public CBaseObject {
public:
    explicit CMessage(const char* name);
    CMessage(const CMessage& other);
    CMessage& operator=(const CMessage& other);
    ~CMessage() override;

    const std::string& GetMessageName() const { return name_; }

private:
    std::string name_;
};

// <windows.h> renames DispatchMessage to DispatchMessageA or DispatchMessageW;
// the member keeps its own name, and the two forwarders below keep calls of
// it compiling wherever that macro is in force.
#pragma push_macro("DispatchMessage")
#undef DispatchMessage

class VEMCORE_API CComponent : public CBaseObject {
public:
    explicit CComponent(const char* name);
    ~CComponent() override;
    CComponent(const CComponent&) = delete;
    CComponent& operator=(const CComponent&) = delete;

    // Takes the reference that the creator hands out with the component.
    void BaseInitialize(CObjectFactory* factory) override;
    // Default handling: components answer nothing unless they know better.
    CMessage* MessageReceiver(CMessage* message) override;

    // An object made by the factory known under `name`, with this component as
    // creator, or null when no factory has that name. The caller owns it.
    CBaseObject* CreateObject(const std::string& name);
    // A component of the class registered under `className`; throws CExcept
    // when there is no such factory or its object is not a component.
    CComponent* CreateComponent(const std::string& className);

    const std::string& GetName() const { return name_; }

    long AddRef();
    // Destroys the component when the count falls to zero.
    long Release();
    long GetRefCount() const;

protected:
    // Hands `message` to the framework, which delivers it to the host's sink;
    // the caller keeps no pointer to it.
    void DispatchMessage(CMessage* message);
    void DispatchMessageA(CMessage* message) { DispatchMessage(message); }
    void DispatchMessageW(CMessage* message) { DispatchMessage(message); }

private:
    std::string name_;
    volatile LONG refCount_ = 0;
};

#pragma pop_macro("DispatchMessage")

class VEMCORE_API CObjectFactory {
public:
    // Once constructed, the factory is known by `name`; its destructor withdraws it.
    CObjectFactory(const char* name, const char* kind, bool flag, short first, short second, const char* description,
                   const char* usageNotes);
    virtual ~CObjectFactory();
    CObjectFactory(const CObjectFactory&) = delete;
    CObjectFactory& operator=(const CObjectFactory&) = delete;

    virtual void Initialize();
    virtual CBaseObject* NewObject(CComponent* creator) = 0;
    virtual const std::type_info& GetObjectType() const = 0;

    // Prepares a new object: BaseInitialize with this factory, then Initialize.
    void InitializeObject(CBaseObject* object, CComponent* creator);

    const std::string& GetName() const { return name_; }
    const std::string& GetKind() const { return kind_; }
    bool GetFlag() const { return flag_; }
    short GetFirstNumber() const { return first_; }
    short GetSecondNumber() const { return second_; }
    const std::string& GetDescription() const { return description_; }
    const std::string& GetUsageNotes() const { return usageNotes_; }
    std::size_t GetFactorySize() const { return factorySize_; }
    std::size_t GetObjectSize() const { return objectSize_; }

protected:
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

template <class T>
class ObjectFactoryClass : public CObjectFactory {
public:
    ObjectFactoryClass(const char* name, const char* kind, bool flag, short first, short second,
                       const char* description, const char* usageNotes)
        : CObjectFactory(name, kind, flag, first, second, description, usageNotes) {
        SetSizes(sizeof(*this), sizeof(T));
    }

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

    const std::type_info& GetObjectType() const override { return typeid(T); }
};

struct VEMCORE_API CExcept : public CBaseObject {
    enum ERRORCODE {
        ERRORCODE_UNSPECIFIED = 0,
        ERRORCODE_FACTORY_NOT_FOUND = 1,
        ERRORCODE_NOT_A_COMPONENT = 2,
    };

    CExcept(const std::string& description, const CComponent* component, const std::string& extra);
    // The framework's own failures carry a code.
    CExcept(ERRORCODE code, const std::string& description, const CComponent* component);
    CExcept(const CExcept& other);
    CExcept& operator=(const CExcept& other);
    ~CExcept() override;

    virtual ERRORCODE What() const;
    // The description.
    virtual const char* WhatAsString() const;
    // Nothing to give back in this framework; derived exceptions may have.
    virtual void Cleanup() const;

    const std::string& GetDescription() const { return description_; }
    const CComponent* GetComponent() const { return component_; }
    const std::string& GetExtra() const { return extra_; }
    const std::string& GetTypeName() const { return typeName_; }

protected:
    // The class name of the exception; derived classes set their own.
    std::string typeName_;

private:
    ERRORCODE code_;
    std::string description_;
    const CComponent* component_;
    std::string extra_;
};

// The factory known under `name`, or null.
VEMCORE_API CObjectFactory* FindObjectFactory(const std::string& name);

// Receives every dispatched message and owns it from then on. Without a sink
// the framework destroys dispatched messages.
using MessageSink = void (*)(CComponent* sender, CMessage* message, void* context);
VEMCORE_API void SetMessageSink(MessageSink sink, void* context);

// Asked before each allocation of the framework's object heap; a refusal is
// reported as std::bad_alloc, exactly as an exhausted heap. Null removes it.
// Set it while no other thread makes framework objects.
using AllocationGate = bool (*)(std::size_t size, void* context);
VEMCORE_API void SetAllocationGate(AllocationGate gate, void* context);

// A queue of message references with an event that tells it is active and a
// lock of its own. Construction (which creates the event and the lock) and
// destruction belong to this library; a copy owns a duplicate of the event
// handle, so every queue closes exactly the handle it holds.
class MessageQueue {
public:
    VEMCORE_API MessageQueue();
    VEMCORE_API ~MessageQueue();

    VEMQUEUE_API MessageQueue(const MessageQueue& other);
    VEMQUEUE_API MessageQueue& operator=(const MessageQueue& other);

    VEMQUEUE_API void* GetQueueActiveEvent();
    VEMQUEUE_API void LockQueue();
    VEMQUEUE_API void UnlockQueue();

    // The framework's own access to the entries and the first field.
    VEMCORE_API void PushEntry(DWORD entry);
    VEMCORE_API const std::list<DWORD>& GetEntries() const;
    VEMCORE_API DWORD GetFirstField() const;
    VEMCORE_API void SetFirstField(DWORD value);

private:
    DWORD firstField_;
    std::list<DWORD> entries_;
    HANDLE queueActiveEvent_;
    CRITICAL_SECTION queueLock_;
};

}  // namespace ambrel
