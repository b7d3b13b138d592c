// An effect module built outside the tree, the way the module guide says:
// a framework filter class, its factory, and the two entry points that
// <EffectModule.h> declares for export.
#include <EffectManager.h>
#include <EffectModule.h>

namespace {

// {5E0C2F7A-9B41-4D6E-A3C8-71D2B04F6E19}
const CLSID kConsumerEffect = {0x5E0C2F7A, 0x9B41, 0x4D6E, {0xA3, 0xC8, 0x71, 0xD2, 0xB0, 0x4F, 0x6E, 0x19}};

class CConsumerEffectFilter : public ambrel::CFilter {
public:
    CConsumerEffectFilter() : ambrel::CComponent("CConsumerEffectFilter") {}
};

ambrel::ObjectFactoryClass<CConsumerEffectFilter> gFactory("CConsumerEffectFilter", "Component", false, 0, 0,
                                                            "Does nothing", "Built against the installed package");

}  // namespace

STDAPI DllRegisterServer() {
    return effectmanager::RegistrationResult(effectmanager::RegisterFrameworkEffect(kConsumerEffect, "Consumer Effect", "CConsumerEffectFilter"));
}

STDAPI DllUnregisterServer() { return effectmanager::RegistrationResult(effectmanager::UnregisterEffect(kConsumerEffect)); }
