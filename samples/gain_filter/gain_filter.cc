// Sample effect "Sample Gain": a framework filter that scales its samples.
// Loading the module makes the class known to the framework under
// "CSampleGainFilter"; DllRegisterServer installs it as an effect.
#include "EffectManager.h"
#include "samples/common/sample_module.h"

#include <cstddef>

namespace {

class CSampleGainFilter : public ambrel::CFilter {
public:
    CSampleGainFilter() : ambrel::CComponent("CSampleGainFilter") {}

    void SetGain(float gain) { gain_ = gain; }
    void Process(float* samples, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) samples[i] *= gain_;
    }

private:
    float gain_ = 1.0f;
};

// Known to the framework while the module is loaded.
ambrel::ObjectFactoryClass<CSampleGainFilter> g_factory("CSampleGainFilter", "Component", false, 0, 0,
                                                        "Scales the signal by a constant gain",
                                                        "Sample effect of the Ambrel effect manager");

}  // namespace

namespace samples {

// {2537D376-4B38-429F-B851-04F0AB3E9807}
const SampleEffect kThisSample = {
    {0x2537D376, 0x4B38, 0x429F, {0xB8, 0x51, 0x04, 0xF0, 0xAB, 0x3E, 0x98, 0x07}}, "Sample Gain", "CSampleGainFilter"};

}  // namespace samples
