/*
 * Implements component lifetime by reference count, creation of other objects by class name, and
 * the handing of messages to the sink. Creation goes through the factory registry, with this
 * component passed as the creator.
 */
#include "VemCore.h"

#include "message_sink.h"

#include <memory>

#undef DispatchMessage

namespace ambrel {

CComponent::CComponent(const char* name) : name_(name ? name : "") {}

CComponent::~CComponent() = default;

void CComponent::BaseInitialize(CObjectFactory* factory) {
    CBaseObject::BaseInitialize(factory);
    // The reference that the creator receives; a component made without a factory starts at zero.
    AddRef();
}

CMessage* CComponent::MessageReceiver(CMessage* /*message*/) { return nullptr; }

CBaseObject* CComponent::CreateObject(const std::string& name) {
    CObjectFactory* factory = FindObjectFactory(name);
    if (!factory) return nullptr;
    return factory->NewObject(this);
}

CComponent* CComponent::CreateComponent(const std::string& className) {
    CObjectFactory* factory = FindObjectFactory(className);
    if (!factory) throw CExcept(CExcept::ERRORCODE_FACTORY_NOT_FOUND, "no factory for " + className, this);
    // Held here so that an object of the wrong kind is destroyed when the exception leaves.
    std::unique_ptr<CBaseObject> object(factory->NewObject(this));
    CComponent* component = dynamic_cast<CComponent*>(object.get());
    if (!component) throw CExcept(CExcept::ERRORCODE_NOT_A_COMPONENT, className + " is not a component", this);
    object.release();
    return component;
}

long CComponent::AddRef() { return InterlockedIncrement(&refCount_); }

long CComponent::Release() {
    LONG count = InterlockedDecrement(&refCount_);
    // Only the local count may be used after this.
    if (count == 0) delete this;
    return count;
}

long CComponent::GetRefCount() const { return refCount_; }

void CComponent::DispatchMessage(CMessage* message) { DeliverMessage(this, message); }

}  // namespace ambrel
