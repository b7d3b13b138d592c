// A component module for instantiation tests: a class factory that makes one
// kind of object for any class identifier, with failure modes and counters the
// test switches and reads through the control exports.
#include "testing/modules/com_object.h"
#include "testing/modules/test_component/test_component_control.h"

namespace {

// The live counts follow object lifetimes, while factoriesMade only rises between resets. With no
// reset in between, factoriesMade minus factoriesLive is the number of factories already
// destroyed.
TestComponentCounters gCounters;
int gClassObjectMode = kGiveFactory;
int gCreateMode = kGiveObject;
HRESULT gCanUnloadNow = S_OK;

class TestObject : public qxtest::ComObject<IUnknown> {
public:
    TestObject() { InterlockedIncrement(&gCounters.objectsLive); }

private:
    ~TestObject() override { InterlockedDecrement(&gCounters.objectsLive); }
    bool Serves(REFIID iid) const override { return IsEqualIID(iid, IID_ITestComponentObject); }
};

class TestFactory : public qxtest::ClassFactory {
public:
    TestFactory() {
        InterlockedIncrement(&gCounters.factoriesMade);
        InterlockedIncrement(&gCounters.factoriesLive);
    }

private:
    ~TestFactory() override { InterlockedDecrement(&gCounters.factoriesLive); }
    // Under kSucceedWithoutObject `object` is left untouched and S_OK is still returned, so the
    // caller finds whatever it had put there itself.
    HRESULT Make(IUnknown*& object) override {
        if (gCreateMode != kSucceedWithoutObject) object = new TestObject;
        return S_OK;
    }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    // Recorded before the checks, so a call refused by the mode or for a null `out` still shows
    // what was asked for.
    gCounters.lastClassId = classId;
    gCounters.lastFactoryIid = iid;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (gClassObjectMode == kFailClassObject) return CLASS_E_CLASSNOTAVAILABLE;
    if (gClassObjectMode == kSucceedWithoutFactory) return S_OK;
    return qxtest::QueryNew<TestFactory>(iid, out);
}

#ifndef TEST_COMPONENT_PINNED
// The answer is the one the test set, not one worked out from the live counts, so S_OK can be
// given while objects exist. With TEST_COMPONENT_PINNED defined the module has no such export.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    InterlockedIncrement(&gCounters.canUnloadCalls);
    return gCanUnloadNow;
}
#endif

extern "C" __declspec(dllexport) void TestComponentReset(void) {
    // This clears the live counts too, so reset only when no factory or object is alive: one
    // object surviving the reset would bring objectsLive to -1 when it is destroyed.
    gCounters = TestComponentCounters();
    gClassObjectMode = kGiveFactory;
    gCreateMode = kGiveObject;
    gCanUnloadNow = S_OK;
}

extern "C" __declspec(dllexport) void TestComponentSetClassObjectMode(int mode) { gClassObjectMode = mode; }
extern "C" __declspec(dllexport) void TestComponentSetCreateMode(int mode) { gCreateMode = mode; }
extern "C" __declspec(dllexport) void TestComponentSetCanUnloadNow(HRESULT answer) { gCanUnloadNow = answer; }
extern "C" __declspec(dllexport) void TestComponentGetCounters(TestComponentCounters* counters) {
    *counters = gCounters;
}
