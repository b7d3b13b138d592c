// What the effect manager's tests share: a host component with the message
// factories a host provides, a sink that keeps dispatched messages, COM, the
// registry sandbox, and helpers to arrange effects and COM classes.
#pragma once

#include "EffectManager.h"
#include "common/com_ptr.h"
#include "common/unique_handle.h"
#include "testing/registry_sandbox.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxtest {

// {C1F400A4-3F08-11D3-9F0B-006008039E37}, a stock DirectShow filter of a fresh prefix.
extern const CLSID kNullRenderer;

using ManagerPtr = qx::ComponentPtr<ambrel::CEffectManager>;
using FilterPtr = qx::ComponentPtr<ambrel::CFilter>;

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

    // A category entry of "CATEGORY_Effect" and, with a name, the component key's default value.
    static void AddEffect(const GUID& classId, const char* friendlyName);
    static std::string ComponentKey(const GUID& classId);
    // A file beside the test program.
    static std::string BinPath(const char* fileName);

    ambrel::CComponent host_{"EffectTestHost"};
    // The host's factories for the two messages the module makes but does not register.
    std::optional<ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage>> queryFactory_;
    std::optional<ambrel::ObjectFactoryClass<ambrel::SchemaErrorMessage>> errorFactory_;
    std::vector<std::unique_ptr<ambrel::CMessage>> dispatched_;

private:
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
