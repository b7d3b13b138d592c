/*
 * Supplies the root object's defaults: it remembers the factory that made it, and its
 * initialization and message hooks do nothing.
 */
#include "VemCore.h"

namespace ambrel {

CBaseObject::CBaseObject() = default;
CBaseObject::CBaseObject(const CBaseObject& other) = default;
CBaseObject& CBaseObject::operator=(const CBaseObject& other) = default;
CBaseObject::~CBaseObject() = default;

void CBaseObject::BaseInitialize(CObjectFactory* factory) { factory_ = factory; }

void CBaseObject::Initialize() {}

CMessage* CBaseObject::MessageReceiver(CMessage* /*message*/) { return nullptr; }

// A null name becomes an empty one, since std::string cannot be built from a null pointer.
CMessage::CMessage(const char* name) : name_(name ? name : "") {}
CMessage::CMessage(const CMessage& other) = default;
CMessage& CMessage::operator=(const CMessage& other) = default;
CMessage::~CMessage() = default;

}  // namespace ambrel
