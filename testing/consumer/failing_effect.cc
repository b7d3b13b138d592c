// An effect module written as the module guide says, whose registration
// fails: it gives no friendly name, so the first write of the registration
// fails. regsvr32 and installers must see that failure.
#include <EffectManager.h>
#include <EffectModule.h>

namespace {

// {A7D3E5C1-2B64-4F8A-9E17-C05B3D9A4F62}
const CLSID kFailingEffect = {0xA7D3E5C1, 0x2B64, 0x4F8A, {0x9E, 0x17, 0xC0, 0x5B, 0x3D, 0x9A, 0x4F, 0x62}};

class CFailingEffectFilter : public ambrel::CFilter {
public:
    CFailingEffectFilter() : ambrel::CComponent("CFailingEffectFilter") {}
};

ambrel::ObjectFactoryClass<CFailingEffectFilter> gFactory("CFailingEffectFilter", "Component", false, 0, 0,
                                                           "Never installed", "Built against the installed package");

}  // namespace

STDAPI DllRegisterServer() {
    return effectmanager::RegistrationResult(
        effectmanager::RegisterFrameworkEffect(kFailingEffect, nullptr, "CFailingEffectFilter"));
}

STDAPI DllUnregisterServer() { return effectmanager::RegistrationResult(effectmanager::UnregisterEffect(kFailingEffect)); }
