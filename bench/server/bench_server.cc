// fxbench_server.dll: the smallest in-process server, so that creating an
// object costs what the creation path costs and nothing of the object's own.
// It serves whatever class it is registered under: each run registers it
// under a fresh class identifier.
#include "testing/modules/com_object.h"

#include <windows.h>
#include <objbase.h>

#include <new>

namespace {

LONG gObjects = 0;
LONG gLocks = 0;

class BenchObject : public qxtest::ComObject<IUnknown> {
public:
    BenchObject() { InterlockedIncrement(&gObjects); }

private:
    ~BenchObject() override { InterlockedDecrement(&gObjects); }
    bool Serves(REFIID) const override { return false; }
};

// One factory for the module's lifetime: its references do not count.
class Factory : public qxtest::ClassFactory {
public:
    Factory() : ClassFactory(&gLocks) {}
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

private:
    HRESULT Make(IUnknown*& object) override {
        object = new (std::nothrow) BenchObject;
        return object ? S_OK : E_OUTOFMEMORY;
    }
};

Factory gFactory;

}  // namespace

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID iid, void** out) {
    return gFactory.QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }
