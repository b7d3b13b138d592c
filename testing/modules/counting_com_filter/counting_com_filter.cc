// An in-process COM server of CountingBaseFilter for any class identifier it
// is registered under. The counters sum over every filter it made, and the
// test reads them through the two exports below.
#include "testing/modules/com_object.h"
#include "testing/modules/counting_com_filter/counting_base_filter.h"

namespace {

volatile LONG references = 0;
volatile LONG alive = 0;
volatile LONG locks = 0;

class Factory : public qxtest::ClassFactory {
public:
    explicit Factory(const CLSID& classId) : ClassFactory(&locks), classId_(classId) {}

private:
    HRESULT Make(IUnknown*& object) override {
        object = new qxtest::CountingBaseFilter(&references, &alive, classId_);
        return S_OK;
    }

    CLSID classId_;
};

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
    return qxtest::QueryNew<Factory>(iid, object, classId);
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return alive == 0 && locks == 0 ? S_OK : S_FALSE; }

// References held on all filters of this server now.
__declspec(dllexport) LONG CountingFilterReferences() { return references; }
// Filters of this server that exist now.
__declspec(dllexport) LONG CountingFilterAlive() { return alive; }

}
