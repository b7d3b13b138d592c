// A filter module: when it loads, its static factories make its classes known
// to the framework by name, and when it unloads they are withdrawn. Built
// several times, each with its own tag, so tests can load distinct modules.
// The classes: a filter, a component that is no filter, and a filter whose
// construction raises one of the framework's exceptions.
#include "EffectManager.h"

#ifndef QXTEST_MODULE_TAG
#error "QXTEST_MODULE_TAG names the module's classes"
#endif

namespace {

volatile LONG liveObjects = 0;

class TestFilter : public ambrel::CFilter {
public:
    TestFilter() : CComponent("CTestFilter" QXTEST_MODULE_TAG) { InterlockedIncrement(&liveObjects); }
    ~TestFilter() override { InterlockedDecrement(&liveObjects); }
};

class NotAFilter : public ambrel::CComponent {
public:
    NotAFilter() : CComponent("CNotAFilter" QXTEST_MODULE_TAG) { InterlockedIncrement(&liveObjects); }
    ~NotAFilter() override { InterlockedDecrement(&liveObjects); }
};

class ThrowingFilter : public ambrel::CFilter {
public:
    ThrowingFilter() : CComponent("CThrowingFilter" QXTEST_MODULE_TAG) {
        throw ambrel::NotAComponent("refuses to be made");
    }
};

ambrel::ObjectFactoryClass<TestFilter> testFilterFactory("CTestFilter" QXTEST_MODULE_TAG, "Component", false, 0, 0,
                                                         "A filter for tests", "");
ambrel::ObjectFactoryClass<NotAFilter> notAFilterFactory("CNotAFilter" QXTEST_MODULE_TAG, "Component", false, 0, 0,
                                                         "A component that is no filter", "");
ambrel::ObjectFactoryClass<ThrowingFilter> throwingFilterFactory("CThrowingFilter" QXTEST_MODULE_TAG, "Component",
                                                                 false, 0, 0, "A filter that cannot be made", "");

}  // namespace

// Objects of this module's classes that exist now.
extern "C" __declspec(dllexport) LONG TestFilterModuleLiveObjects() { return liveObjects; }
