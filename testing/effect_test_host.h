// What the effect manager's tests share: the host set-up that SDK hosts use
// (effectmanager::HostSetup: the message factories a host provides and a sink
// that keeps dispatched messages), COM for the test's thread, the registry
// sandbox, and helpers to arrange effects and COM classes.
#pragma once

#include "EffectManager.h"
#include "common/com_ptr.h"
#include "common/unique_handle.h"
#include "testing/registry_sandbox.h"

#include <EffectHost.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxtest {

// {C1F400A4-3F08-11D3-9F0B-006008039E37}, a stock DirectShow filter of a fresh prefix.
extern const CLSID kNullRenderer;

using ManagerPtr = effectmanager::ComponentPtr<ambrel::CEffectManager>;
using FilterPtr = effectmanager::FilterPtr;

class EffectTestHost : public RegistrySandbox {
protected:
    void SetUp() override;
    void TearDown() override;

    // Made through the factory "CEffectManager", as a host makes it.
    ManagerPtr CreateManager();
    // Sends a request naming the effect and takes the reply's filter; null when
    // there was no reply (then `replied` is false) or no filter.
    FilterPtr RequestFilter(ambrel::CEffectManager& manager, const GUID& classId, const std::string& name,
                            bool* replied = nullptr);
    // The messages dispatched since the last call.
    std::vector<std::unique_ptr<ambrel::CMessage>> TakeDispatched() { return setup_->TakeDispatched(); }
    // Ends the host set-up before the test does, for a test of a host that
    // sets itself up by hand.
    void EndHostSetup() { setup_.reset(); }

    // A category entry of "CATEGORY_Effect" and, with a name, the component key's default value.
    static void AddEffect(const GUID& classId, const char* friendlyName);
    static std::string ComponentKey(const GUID& classId);
    // A file beside the test program.
    static std::string BinPath(const char* fileName);

private:
    std::optional<effectmanager::HostSetup> setup_;
    bool comInitialized_ = false;
};

// Refuses the nth framework allocation from its installation on, and
// nothing else; removed with the object.
class RefuseNthAllocation {
public:
    explicit RefuseNthAllocation(int nth);
    ~RefuseNthAllocation();

private:
    static bool Gate(std::size_t size, void* context);
    int remaining_;
};

// A COM class under the real HKLM\Software\Classes\CLSID, where Wine's COM
// looks, named by a fresh identifier and removed again. Construct it before
// the sandbox redirects HKEY_LOCAL_MACHINE.
class ScopedComClass {
public:
    explicit ScopedComClass(const std::string& serverPath);
    ~ScopedComClass();
    ScopedComClass(const ScopedComClass&) = delete;
    ScopedComClass& operator=(const ScopedComClass&) = delete;

    const CLSID& classId() const { return classId_; }

private:
    CLSID classId_;
    qx::UniqueHKey classes_;
};

}  // namespace qxtest
