// Filter classes whose construction crashes or never returns: the tool must
// report them and go on.
#include "EffectManager.h"

namespace {

class CrashingFilter : public ambrel::CFilter {
public:
    CrashingFilter() : CComponent("CToolCrashingFilter") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
};

class HangingFilter : public ambrel::CFilter {
public:
    HangingFilter() : CComponent("CToolHangingFilter") { Sleep(INFINITE); }
};

ambrel::ObjectFactoryClass<CrashingFilter> crashingFactory("CToolCrashingFilter", "Component", false, 0, 0,
                                                           "A filter whose construction crashes", "");
ambrel::ObjectFactoryClass<HangingFilter> hangingFactory("CToolHangingFilter", "Component", false, 0, 0,
                                                         "A filter whose construction never returns", "");

}  // namespace
