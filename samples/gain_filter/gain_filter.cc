// Sample effect "Sample Gain": a framework filter that scales its samples.
//
// Everything an effect module holds, in one file: the filter class, the
// factory that makes it known to the framework under "CSampleGainFilter"
// while the module is loaded, and the two entry points that install and
// remove the effect ("qxreg regserver", regsvr32).
#include <EffectManager.h>
#include <EffectModule.h>

#include <cstddef>

namespace {

// {2537D376-4B38-429F-B851-04F0AB3E9807}: the effect's identity, never changed.
const CLSID kSampleGain = {0x2537D376, 0x4B38, 0x429F, {0xB8, 0x51, 0x04, 0xF0, 0xAB, 0x3E, 0x98, 0x07}};

class CSampleGainFilter : public ambrel::CFilter {
public:
    // CComponent is a virtual base of CFilter: the most derived class names it.
    CSampleGainFilter() : ambrel::CComponent("CSampleGainFilter") {}

    void SetGain(float gain) { gain_ = gain; }
    void Process(float* samples, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) samples[i] *= gain_;
    }

private:
    float gain_ = 1.0f;
};

// Known to the framework from the module's load to its unload.
ambrel::ObjectFactoryClass<CSampleGainFilter> gFactory("CSampleGainFilter", "Component", false, 0, 0,
                                                        "Scales the signal by a constant gain",
                                                        "Sample effect of the Ambrel effect manager");

}  // namespace

// A failed registration as a COM failure that regsvr32 and installers see,
// with the library's result code in it.
STDAPI DllRegisterServer() {
    return effectmanager::RegistrationResult(effectmanager::RegisterFrameworkEffect(kSampleGain, "Sample Gain", "CSampleGainFilter"));
}

STDAPI DllUnregisterServer() { return effectmanager::RegistrationResult(effectmanager::UnregisterEffect(kSampleGain)); }
