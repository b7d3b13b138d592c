/*
 * Ties a factory's lifetime to its registration and prepares the objects it makes.
 */
#include "VemCore.h"

#include "factory_registry.h"

namespace ambrel {

CObjectFactory::CObjectFactory(const char* name, const char* kind, bool flag, short first, short second,
                               const char* description, const char* usageNotes)
    : name_(name ? name : ""),
      kind_(kind ? kind : ""),
      flag_(flag),
      first_(first),
      second_(second),
      description_(description ? description : ""),
      usageNotes_(usageNotes ? usageNotes : "") {
    // Comes last, when name_ is set, because the registry files the factory under it.
    KnowFactory(this);
}

CObjectFactory::~CObjectFactory() { WithdrawFactory(this); }

void CObjectFactory::Initialize() {}

void CObjectFactory::InitializeObject(CBaseObject* object, CComponent* /*creator*/) {
    // The factory link, and a component's first reference, must be in place before the object's
    // own Initialize runs.
    object->BaseInitialize(this);
    object->Initialize();
}

void CObjectFactory::SetSizes(std::size_t factorySize, std::size_t objectSize) {
    factorySize_ = factorySize;
    objectSize_ = objectSize;
}

}  // namespace ambrel
