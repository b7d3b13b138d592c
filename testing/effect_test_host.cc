/*
 * Surrounds each effect manager test with layers that build on each other: the registry sandbox,
 * then COM, then the host set-up, taken down in reverse order. Managers and filters come from that
 * host set-up, while effects are written straight into the registry. The allocation gate is
 * shared: RefuseNthAllocation installs itself there, and both its destructor and TearDown clear
 * it.
 */
#include "testing/effect_test_host.h"

#include "testing/child_program.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

namespace qxtest {

const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

void EffectTestHost::SetUp() {
    RegistrySandbox::SetUp();
    // COM for the whole test: tests make COM objects of their own too.
    comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_TRUE(comInitialized_);
    ASSERT_EQ(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr) << "a factory left by an earlier test";
    setup_.emplace("EffectTestHost", effectmanager::ComSetUp::ByCaller);
}

void EffectTestHost::TearDown() {
    ambrel::SetAllocationGate(nullptr, nullptr);
    setup_.reset();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the flag keeps
    // CoUninitialize paired with a CoInitializeEx that succeeded.
    if (comInitialized_) CoUninitialize();
    RegistrySandbox::TearDown();
}

ManagerPtr EffectTestHost::CreateManager() { return setup_->CreateManager(); }

FilterPtr EffectTestHost::RequestFilter(ambrel::CEffectManager& manager, const GUID& classId,
                                        const std::string& name, bool* replied) {
    effectmanager::FilterRequest request = setup_->CreateFilter(manager, {name, classId});
    if (replied) *replied = request.replied;
    // A plain return would not move a member out of a local object, hence the explicit move.
    return std::move(request.filter);
}

void EffectTestHost::AddEffect(const GUID& classId, const char* friendlyName) {
    const std::string text = GuidText(classId);
    WriteString(HKEY_LOCAL_MACHINE, CategoryEntry(kEffectCategory, text), nullptr, friendlyName ? friendlyName : "");
    if (friendlyName) WriteString(HKEY_LOCAL_MACHINE, ComponentKey(classId), nullptr, friendlyName);
}

std::string EffectTestHost::ComponentKey(const GUID& classId) {
    return qxtest::ComponentKey(GuidText(classId));
}

std::string EffectTestHost::BinPath(const char* fileName) { return qxtest::TestFile(fileName); }

RefuseNthAllocation::RefuseNthAllocation(int nth) : remaining_(nth) {
    ambrel::SetAllocationGate(&RefuseNthAllocation::Gate, this);
}

RefuseNthAllocation::~RefuseNthAllocation() { ambrel::SetAllocationGate(nullptr, nullptr); }

bool RefuseNthAllocation::Gate(std::size_t, void* context) {
    // Counts on past zero, so a single allocation is refused: with nth 2 the counter gives 1
    // (allowed), 0 (refused), -1 (allowed).
    return --static_cast<RefuseNthAllocation*>(context)->remaining_ != 0;
}

ScopedComClass::ScopedComClass(const std::string& serverPath) : classId_(NewGuid()) {
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, KEY_ALL_ACCESS, classes_.put());
    if (rc != ERROR_SUCCESS) {
        ADD_FAILURE() << "HKLM\\Software\\Classes\\CLSID: " << rc;
        return;
    }
    const std::string server = GuidText(classId_) + "\\InprocServer32";
    WriteString(classes_.get(), server, nullptr, serverPath);
    WriteString(classes_.get(), server, "ThreadingModel", "Both");
}

ScopedComClass::~ScopedComClass() {
    // Deletes through the handle opened in the constructor, so a later redirection of
    // HKEY_LOCAL_MACHINE does not matter. The handle is empty when that open failed.
    if (classes_) RegDeleteTreeA(classes_.get(), GuidText(classId_).c_str());
}

}  // namespace qxtest
