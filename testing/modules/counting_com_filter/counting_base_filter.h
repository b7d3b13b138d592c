// A DirectShow filter that does nothing but count the references held on it,
// for tests that check who adds and who releases them. It frees itself when
// the count reaches zero, as a COM object does.
#pragma once

#include "testing/modules/com_object.h"

#include <windows.h>
#include <strmif.h>

namespace qxtest {

class CountingBaseFilter : public ComObject<IBaseFilter> {
public:
    // `references` receives the current count (starting at one) and `alive`
    // is one while the object exists; both outlive the object.
    CountingBaseFilter(volatile LONG* references, volatile LONG* alive, const CLSID& classId)
        : references_(references), alive_(alive), classId_(classId) {
        InterlockedIncrement(references_);
        InterlockedIncrement(alive_);
    }

    // IUnknown, with the count reported to the test.
    ULONG STDMETHODCALLTYPE AddRef() override {
        ComObject::AddRef();
        return InterlockedIncrement(references_);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG remaining = InterlockedDecrement(references_);
        ComObject::Release();
        return remaining;
    }

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        if (!classId) return E_POINTER;
        *classId = classId_;
        return S_OK;
    }

    // IMediaFilter and IBaseFilter: nothing is streamed.
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        *state = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    ~CountingBaseFilter() override { InterlockedDecrement(alive_); }
    bool Serves(REFIID iid) const override {
        return IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IBaseFilter);
    }

    volatile LONG* references_;
    volatile LONG* alive_;
    CLSID classId_;
};

}  // namespace qxtest
