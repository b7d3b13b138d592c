// IUnknown and IClassFactory for the COM objects of the modules that tests
// and the benchmark load: a reference count that frees the object at zero,
// QueryInterface for IUnknown and the interfaces an object names, and a
// factory that refuses aggregation.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace qxtest {

template <typename Primary>
class ComObject : public Primary {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || Serves(iid)) {
            *out = static_cast<Primary*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;
    // The interfaces besides IUnknown that QueryInterface hands out as Primary.
    virtual bool Serves(REFIID iid) const = 0;

private:
    LONG references_ = 1;
};

// A new object asked for `iid`: the caller's reference on success, none left
// behind on failure.
template <typename Object, typename... Arguments>
HRESULT QueryNew(REFIID iid, void** out, Arguments&&... arguments) {
    if (!out) return E_POINTER;
    Object* object = new Object(std::forward<Arguments>(arguments)...);
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

class ClassFactory : public ComObject<IClassFactory> {
public:
    // LockServer counts in `locks` when one is given.
    explicit ClassFactory(volatile LONG* locks = nullptr) : locks_(locks) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        HRESULT hr = Make(object);
        if (FAILED(hr) || !object) return hr;
        hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (locks_) lock ? InterlockedIncrement(locks_) : InterlockedDecrement(locks_);
        return S_OK;
    }

protected:
    // A new object with one reference for the factory to hand out; a success
    // without an object is passed on as it is.
    virtual HRESULT Make(IUnknown*& object) = 0;
    bool Serves(REFIID iid) const override { return IsEqualIID(iid, IID_IClassFactory); }

private:
    volatile LONG* locks_;
};

}  // namespace qxtest
