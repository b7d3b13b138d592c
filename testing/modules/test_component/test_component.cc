// A component module for instantiation tests: a class factory that makes one
// kind of object for any class identifier, with failure modes and counters the
// test switches and reads through the control exports.
#include "testing/modules/test_component/test_component_control.h"

namespace {

TestComponentCounters gCounters;
int gClassObjectMode = kGiveFactory;
int gCreateMode = kGiveObject;
HRESULT gCanUnloadNow = S_OK;

class TestObject : public IUnknown {
public:
    TestObject() { InterlockedIncrement(&gCounters.objectsLive); }
    virtual ~TestObject() { InterlockedDecrement(&gCounters.objectsLive); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITestComponentObject)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

private:
    LONG references_ = 1;
};

class TestFactory : public IClassFactory {
public:
    TestFactory() {
        InterlockedIncrement(&gCounters.factoriesMade);
        InterlockedIncrement(&gCounters.factoriesLive);
    }
    virtual ~TestFactory() { InterlockedDecrement(&gCounters.factoriesLive); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (gCreateMode == kSucceedWithoutObject) return S_OK;
        TestObject* object = new TestObject;
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    LONG references_ = 1;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    gCounters.lastClassId = classId;
    gCounters.lastFactoryIid = iid;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (gClassObjectMode == kFailClassObject) return CLASS_E_CLASSNOTAVAILABLE;
    if (gClassObjectMode == kSucceedWithoutFactory) return S_OK;
    TestFactory* factory = new TestFactory;
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

#ifndef TEST_COMPONENT_PINNED
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    InterlockedIncrement(&gCounters.canUnloadCalls);
    return gCanUnloadNow;
}
#endif

extern "C" __declspec(dllexport) void TestComponentReset(void) {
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
