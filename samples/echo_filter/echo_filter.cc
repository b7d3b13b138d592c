// Sample effect "Sample Echo": a framework filter that mixes in a delayed
// copy of its samples. Loading the module makes the class known to the
// framework under "CSampleEchoFilter"; DllRegisterServer installs it as an effect.
#include <EffectManager.h>
#include <EffectModule.h>

#include <cstddef>
#include <vector>

namespace {

// {7C4B7153-5222-40EB-90E8-88F1B59C7071}
const CLSID kSampleEcho = {0x7C4B7153, 0x5222, 0x40EB, {0x90, 0xE8, 0x88, 0xF1, 0xB5, 0x9C, 0x70, 0x71}};

class CSampleEchoFilter : public ambrel::CFilter {
public:
    CSampleEchoFilter() : ambrel::CComponent("CSampleEchoFilter"), delayLine_(kDelaySamples, 0.0f) {}

    void Process(float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            float delayed = delayLine_[position_];
            delayLine_[position_] = samples[i];
            position_ = (position_ + 1) % delayLine_.size();
            samples[i] += kFeedback * delayed;
        }
    }

private:
    static constexpr std::size_t kDelaySamples = 4410;  // 100 ms at 44.1 kHz
    static constexpr float kFeedback = 0.5f;
    std::vector<float> delayLine_;
    std::size_t position_ = 0;
};

// Known to the framework while the module is loaded.
ambrel::ObjectFactoryClass<CSampleEchoFilter> gFactory("CSampleEchoFilter", "Component", false, 0, 0,
                                                        "Adds a 100 ms echo at half level",
                                                        "Sample effect of the Ambrel effect manager");

}  // namespace

STDAPI DllRegisterServer() {
    return effectmanager::RegistrationResult(effectmanager::RegisterFrameworkEffect(kSampleEcho, "Sample Echo", "CSampleEchoFilter"));
}

STDAPI DllUnregisterServer() { return effectmanager::RegistrationResult(effectmanager::UnregisterEffect(kSampleEcho)); }
