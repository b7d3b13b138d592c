// An in-process COM server of CountingBaseFilter for any class identifier it
// is registered under. The counters sum over every filter it made, and the
// test reads them through the two exports below.
#include "counting_base_filter.h"

namespace {

volatile LONG references = 0;
volatile LONG alive = 0;
volatile LONG locks = 0;

class Factory : public IClassFactory {
public:
    explicit Factory(const CLSID& classId) : classId_(classId) {}
    virtual ~Factory() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&count_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG remaining = InterlockedDecrement(&count_);
        if (remaining == 0) delete this;
        return remaining;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* filter = new qxtest::CountingBaseFilter(&references, &alive, classId_);
        HRESULT hr = filter->QueryInterface(iid, object);
        filter->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&locks);
        else
            InterlockedDecrement(&locks);
        return S_OK;
    }

private:
    LONG count_ = 1;
    CLSID classId_;
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    auto* factory = new Factory(classId);
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return alive == 0 && locks == 0 ? S_OK : S_FALSE; }

// References held on all filters of this server now.
__declspec(dllexport) LONG CountingFilterReferences() { return references; }
// Filters of this server that exist now.
__declspec(dllexport) LONG CountingFilterAlive() { return alive; }

}
