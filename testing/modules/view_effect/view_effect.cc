// An effect module built for both architectures from this one source, under
// one class identifier: each build names its effect and its filter class
// after its architecture, so a host's listing, and the filter it gets, say
// whose registration the host read and whose module it loaded.
#include <EffectManager.h>
#include <EffectModule.h>

namespace {

#ifdef _WIN64
#define VIEW_EFFECT_ARCHITECTURE "64"
#else
#define VIEW_EFFECT_ARCHITECTURE "32"
#endif

// {4F6B2D18-93A7-4C5E-B1D0-6E8F2A7C3B95}, the same in both builds.
const CLSID kViewEffect = {0x4F6B2D18, 0x93A7, 0x4C5E, {0xB1, 0xD0, 0x6E, 0x8F, 0x2A, 0x7C, 0x3B, 0x95}};
const char kClassName[] = "CViewEffectFilter" VIEW_EFFECT_ARCHITECTURE;

class CViewEffectFilter : public ambrel::CFilter {
public:
    CViewEffectFilter() : ambrel::CComponent(kClassName) {}
};

ambrel::ObjectFactoryClass<CViewEffectFilter> gFactory(kClassName, "Component", false, 0, 0,
                                                        "Names its architecture", "Registry view test effect");

}  // namespace

STDAPI DllRegisterServer() {
    return effectmanager::RegisterFrameworkEffect(kViewEffect, "View effect " VIEW_EFFECT_ARCHITECTURE "-bit",
                                                  kClassName);
}

STDAPI DllUnregisterServer() { return effectmanager::UnregisterEffect(kViewEffect); }
