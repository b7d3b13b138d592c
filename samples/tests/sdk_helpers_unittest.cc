// The SDK's inline helpers as module and host authors use them:
// effectmanager::QueryEffects telling its two kinds of "no answer" apart,
// effectmanager::EffectHost setting a host up and down, and the sample
// modules installing, serving and removing themselves through
// <EffectModule.h>, all in a scratch registry.
#include <EffectHost.h>
#include <EffectModule.h>

#include "common/proc_address.h"
#include "common/unique_handle.h"
#include "testing/child_program.h"
#include "testing/fault_seam.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using effectmanager::Effect;
using effectmanager::EffectHost;
using effectmanager::QueryStatus;
using qxtest::GuidText;
using qxtest::KeyExists;
using qxtest::ReadString;
using qxtest::WriteString;

const char kCategoryKey[] = "SOFTWARE\\Lorvane\\Component Installed\\Category\\CATEGORY_Effect";
const char kComponentsKey[] = "SOFTWARE\\Lorvane\\Component Installed";
// The sample modules' effects, as their sources fix them.
const CLSID kSampleGain = {0x2537D376, 0x4B38, 0x429F, {0xB8, 0x51, 0x04, 0xF0, 0xAB, 0x3E, 0x98, 0x07}};

std::string ComponentKey(const CLSID& classId) { return std::string(kComponentsKey) + "\\" + GuidText(classId); }
std::string CategoryEntry(const CLSID& classId) { return std::string(kCategoryKey) + "\\" + GuidText(classId); }

// Writes only the category entry and the component's name. With no "File" and no "Class Name" such
// an effect can be listed, but no filter can be made from it.
void AddEffect(const CLSID& classId, const char* name) {
    WriteString(HKEY_LOCAL_MACHINE, CategoryEntry(classId), nullptr, "");
    WriteString(HKEY_LOCAL_MACHINE, ComponentKey(classId), nullptr, name);
}

class SdkHelpers : public qxtest::RegistrySandbox {};

// regsvr32 and installers see a failed registration as a COM failure, and
// the library's code comes back out of it; 0x200 keeps clear of the codes COM
// itself defines in FACILITY_ITF.
TEST(RegistrationResult, FailuresAreComFailuresThatCarryTheCode) {
    const struct {
        QXINTRFCRESULT code;
        HRESULT result;
    } cases[] = {
        {QXINTRFC_OK, S_OK},
        {QXINTRFC_LOAD_LIBRARY_FAILED, static_cast<HRESULT>(0x80040201)},
        {QXINTRFC_INVALID_ARGUMENT, static_cast<HRESULT>(0x8004020C)},
        {QXINTRFC_REGISTRY_ERROR, static_cast<HRESULT>(0x8004020D)},
        {QXINTRFC_ACCESS_DENIED, static_cast<HRESULT>(0x8004020E)},
        {QXINTRFC_INI_FILE_ERROR, static_cast<HRESULT>(0x8004020F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const HRESULT result = effectmanager::RegistrationResult(c.code);
        EXPECT_EQ(result, c.result) << std::hex << result;
        EXPECT_EQ(FAILED(result), c.code != QXINTRFC_OK);
        QXINTRFCRESULT back = static_cast<QXINTRFCRESULT>(0x5EED);
        EXPECT_TRUE(effectmanager::RegistrationCode(result, &back));
        EXPECT_EQ(back, c.code);
    }
    // Values no registration gives still fail, without a code to read back.
    for (int odd : {-1, 0x200, 0x7FFFFFFF}) {
        const HRESULT result = effectmanager::RegistrationResult(static_cast<QXINTRFCRESULT>(odd));
        EXPECT_EQ(result, E_UNEXPECTED) << odd;
    }
}

TEST(RegistrationResult, OtherResultsCarryNoCodeAndLeaveItAlone) {
    // S_FALSE and the plain 13 of a module of the old convention included:
    // neither is a failure this helper made.
    const HRESULT others[] = {S_FALSE, 13, E_FAIL, E_UNEXPECTED, static_cast<HRESULT>(0x80040200),
                              static_cast<HRESULT>(0x80040400), static_cast<HRESULT>(0x80070005)};
    for (HRESULT other : others) {
        QXINTRFCRESULT code = static_cast<QXINTRFCRESULT>(0x5EED);
        EXPECT_FALSE(effectmanager::RegistrationCode(other, &code)) << std::hex << other;
        EXPECT_EQ(code, 0x5EED) << std::hex << other;
    }
}

// A host that set itself up by hand: the reply factory may be missing.
TEST_F(SdkHelpers, QueryTellsMissingReplyClassFromMissingCategoryFromNoEffects) {
    struct Case {
        const char* what;
        bool replyFactory;
        int effects;  // -1: no category key at all
        QueryStatus expected;
    };
    // The first two rows fix the order of the answers: without the reply factory the status is
    // NoReplyClass whether or not the category exists.
    const Case cases[] = {
        {"no reply factory, effects installed", false, 2, QueryStatus::NoReplyClass},
        {"no reply factory, no category", false, -1, QueryStatus::NoReplyClass},
        {"reply factory, no category", true, -1, QueryStatus::CategoryUnreadable},
        {"reply factory, empty category", true, 0, QueryStatus::Listed},
        {"reply factory, two effects", true, 2, QueryStatus::Listed},
    };
    const CLSID first = qxtest::NewGuid(), second = qxtest::NewGuid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without any component key. The category key lies below this one, so the
        // -1 cases need no further step.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kComponentsKey);
        // Writing a default value creates the key with no entries below it. Present but empty
        // counts as Listed with no effects, not as CategoryUnreadable.
        if (c.effects == 0) WriteString(HKEY_LOCAL_MACHINE, kCategoryKey, nullptr, "");
        if (c.effects == 2) {
            AddEffect(first, "First");
            AddEffect(second, "Second");
        }
        // From the second case on, this also shows that the previous case's factory withdrew
        // itself when its optional ended with the loop body.
        ASSERT_EQ(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr) << "nothing else in this test registers it";
        // The optional lets the factory exist in some cases only. It is declared before the
        // manager, so it is destroyed after it.
        std::optional<ambrel::ObjectFactoryClass<ambrel::EffectQueryMessage>> factory;
        if (c.replyFactory) factory.emplace("EffectQueryMessage", "Message", false, 0, 0, "", "");

        ambrel::CComponent creator("SdkHelpers");
        effectmanager::ComponentPtr<ambrel::CComponent> manager(
            dynamic_cast<ambrel::CComponent*>(creator.CreateObject("CEffectManager")));
        ASSERT_NE(manager, nullptr);
        std::vector<Effect> effects(1);  // replaced, whatever the outcome
        // gtest evaluates the message only when the expectation fails, so the second query does
        // not run in a passing test.
        EXPECT_EQ(effectmanager::QueryEffects(*manager, effects), c.expected)
            << effectmanager::Describe(effectmanager::QueryEffects(*manager, effects));
        // The one element put in beforehand must be gone: two effects remain for a category of
        // two, none for an empty category, and none after a failed query.
        EXPECT_EQ(effects.size(), c.expected == QueryStatus::Listed ? static_cast<std::size_t>(c.effects > 0 ? 2 : 0)
                                                                   : 0u);
    }
}

TEST_F(SdkHelpers, HostRegistersOnlyMissingFactoriesAndWithdrawsThem) {
    // Registered before the host exists, so that the host finds it in place; it also outlives the
    // host, which lets the last check see it still registered.
    ambrel::ObjectFactoryClass<ambrel::SchemaErrorMessage> own("SchemaErrorMessage", "Message", false, 0, 0, "", "");
    {
        // The inner scope ends the host, so that the checks after it see which factories it
        // withdrew.
        EffectHost host("SdkHelpers");
        ASSERT_TRUE(host.ready()) << host.error();
        EXPECT_TRUE(host.error().empty());
        EXPECT_NE(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr);
        EXPECT_EQ(ambrel::FindObjectFactory("SchemaErrorMessage"), &own) << "an existing factory is not shadowed";
        EXPECT_EQ(host.manager()->GetRefCount(), 1);
    }
    EXPECT_EQ(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr);
    EXPECT_EQ(ambrel::FindObjectFactory("SchemaErrorMessage"), &own);
}

TEST_F(SdkHelpers, HostListsEffectsAndMakesFiltersOfAnInstalledSampleModule) {
    qx::UniqueModule module(LoadLibraryA(qxtest::TestFile("SampleGainFilter.dll").c_str()));
    ASSERT_TRUE(module);
    // Plain names: what regsvr32 and qxreg look up.
    auto reg = qx::ProcAddress<HRESULT(STDAPICALLTYPE*)()>(module.get(), "DllRegisterServer");
    auto unreg = qx::ProcAddress<HRESULT(STDAPICALLTYPE*)()>(module.get(), "DllUnregisterServer");
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ComponentKey(kSampleGain), nullptr), "Sample Gain");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, ComponentKey(kSampleGain), "Class Name"), "CSampleGainFilter");
    std::optional<std::string> file = ReadString(HKEY_LOCAL_MACHINE, ComponentKey(kSampleGain), "File");
    ASSERT_TRUE(file);
    EXPECT_EQ(lstrcmpiA(file->c_str(), qxtest::TestFile("SampleGainFilter.dll").c_str()), 0) << *file;
    const CLSID unknown = qxtest::NewGuid();
    AddEffect(unknown, "Nowhere");

    {
        EffectHost host;
        ASSERT_TRUE(host.ready()) << host.error();
        std::vector<Effect> effects;
        ASSERT_EQ(host.QueryEffects(effects), QueryStatus::Listed);
        ASSERT_EQ(effects.size(), 2u);
        for (const Effect& effect : effects) {
            SCOPED_TRACE(effect.name);
            EffectHost::FilterRequest request = host.CreateFilter(effect);
            EXPECT_TRUE(request.replied);
            EXPECT_FALSE(request.outOfMemory);
            if (IsEqualGUID(effect.classId, kSampleGain)) {
                EXPECT_EQ(effect.name, "Sample Gain");
                ASSERT_NE(request.filter, nullptr);
                EXPECT_EQ(request.filter->GetName(), "CSampleGainFilter");
            } else {
                EXPECT_EQ(effect.name, "Nowhere");
                EXPECT_EQ(request.filter, nullptr) << "no module, no COM class";
            }
        }
        EXPECT_TRUE(host.TakeDispatched().empty());
    }

    ASSERT_EQ(unreg(), QXINTRFC_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(kSampleGain)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntry(kSampleGain)));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntry(unknown))) << "only its own effect goes";
}

TEST_F(SdkHelpers, HostReportsExhaustedMemoryAndKeepsTheDispatchedError) {
    qx::UniqueModule module(LoadLibraryA(qxtest::TestFile("SampleGainFilter.dll").c_str()));
    ASSERT_TRUE(module);
    // The module is passed explicitly because this call comes from the test program, not from
    // inside the sample's DLL.
    ASSERT_EQ(effectmanager::RegisterFrameworkEffect(kSampleGain, "Sample Gain", "CSampleGainFilter", module.get()),
              QXINTRFC_OK);
    EffectHost host;
    ASSERT_TRUE(host.ready()) << host.error();
    // CreateFilter accepts an Effect filled in by hand; no query has to come first.
    const Effect gain{"Sample Gain", kSampleGain};

    // Refuses the framework's next allocation, the filter's, and no other.
    int allocations = 0;
    // Returning false refuses. The first call raises the counter from 0 to 1, and 1 != 1 is false;
    // the second raises it to 2 and passes, so the error message can still be allocated.
    ambrel::SetAllocationGate([](std::size_t, void* count) { return ++*static_cast<int*>(count) != 1; },
                              &allocations);
    EffectHost::FilterRequest request = host.CreateFilter(gain);
    // The gate holds a pointer to a local counter, so it has to be taken off before that variable
    // goes out of scope.
    ambrel::SetAllocationGate(nullptr, nullptr);
    EXPECT_TRUE(request.outOfMemory);
    EXPECT_FALSE(request.replied);
    EXPECT_EQ(request.filter, nullptr);
    // Taking the messages passes their ownership to this vector and empties the host's list, which
    // is why the later call can show that nothing new arrived.
    std::vector<std::unique_ptr<ambrel::CMessage>> dispatched = host.TakeDispatched();
    ASSERT_EQ(dispatched.size(), 1u);
    // A borrowed pointer: dispatched[0] still owns the message.
    auto* error = dynamic_cast<ambrel::SchemaErrorMessage*>(dispatched[0].get());
    ASSERT_NE(error, nullptr) << dispatched[0]->GetMessageName();
    EXPECT_EQ(error->GetErrorType(), ambrel::SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY);

    // The next request is not mistaken for another failure.
    request = host.CreateFilter(gain);
    EXPECT_FALSE(request.outOfMemory);
    ASSERT_NE(request.filter, nullptr);
    // Released before the last look at the dispatched messages, so that one caused by the release
    // would be seen as well.
    request.filter.reset();
    EXPECT_TRUE(host.TakeDispatched().empty());
    EXPECT_EQ(effectmanager::UnregisterEffect(kSampleGain), QXINTRFC_OK);
}

// The apartment of the calling thread (APTTYPE_STA, APTTYPE_MAINSTA, ...), or
// -1 when it has no COM (nor an implicit multithreaded apartment to fall into).
int Apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? static_cast<int>(type) : -1;
}

// On a thread of its own, as a host's thread without COM: a host that lists
// effects and makes framework filters never starts COM; the first filter made
// through COM does, and the host's end gives the thread back without it. A
// host that says its thread has COM never starts it.
TEST_F(SdkHelpers, HostStartsComOnlyForAFilterMadeThroughCom) {
    qx::UniqueModule module(LoadLibraryA(qxtest::TestFile("SampleGainFilter.dll").c_str()));
    ASSERT_TRUE(module);
    ASSERT_EQ(effectmanager::RegisterFrameworkEffect(kSampleGain, "Sample Gain", "CSampleGainFilter", module.get()),
              QXINTRFC_OK);
    // A stock DirectShow filter, registered with COM in every prefix.
    const Effect nullRenderer{"Null Renderer",
                              {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}}};
    AddEffect(nullRenderer.classId, "Null Renderer");
    const CLSID unknownClass = qxtest::NewGuid();
    WriteString(HKEY_LOCAL_MACHINE, ComponentKey(unknownClass), "Class Name", "CNoSuchFilter");
    WriteString(HKEY_LOCAL_MACHINE, ComponentKey(unknownClass), "File", qxtest::TestFile("SampleGainFilter.dll"));

    std::thread([&] {
        ASSERT_EQ(Apartment(), -1) << "the test needs a thread without COM";
        {
            EffectHost host("SdkHelpers");
            ASSERT_TRUE(host.ready()) << host.error();
            std::vector<Effect> effects;
            EXPECT_EQ(host.QueryEffects(effects), QueryStatus::Listed);
            EXPECT_EQ(effects.size(), 2u);
            EXPECT_NE(host.CreateFilter({"Sample Gain", kSampleGain}).filter, nullptr);
            // A framework filter that cannot be made is not asked for again through COM.
            EXPECT_EQ(host.CreateFilter({"Unknown class", unknownClass}).filter, nullptr);
            EXPECT_EQ(Apartment(), -1) << "listing and framework filters need no COM";

            EffectHost::FilterRequest request = host.CreateFilter(nullRenderer);
            EXPECT_TRUE(request.replied);
            EXPECT_NE(request.filter, nullptr);
            // The process's first single-threaded apartment is its main one.
            EXPECT_TRUE(Apartment() == APTTYPE_STA || Apartment() == APTTYPE_MAINSTA) << Apartment();
            request = host.CreateFilter(nullRenderer);
            EXPECT_NE(request.filter, nullptr) << "made again in the apartment started";
        }
        EXPECT_EQ(Apartment(), -1) << "the host's COM goes with it";

        EffectHost host("SdkHelpers", effectmanager::ComSetUp::ByCaller);
        EffectHost::FilterRequest request = host.CreateFilter(nullRenderer);
        EXPECT_TRUE(request.replied);
        EXPECT_EQ(request.filter, nullptr) << "COM was said to be there, and is not";
        EXPECT_EQ(Apartment(), -1);
    }).join();
    EXPECT_EQ(effectmanager::UnregisterEffect(kSampleGain), QXINTRFC_OK);
}

TEST_F(SdkHelpers, FailedClassNameWriteLeavesNoRegistrationBehind) {
    const CLSID effect = qxtest::NewGuid();
    qxtest::FaultSeam seam;
    // A full registration's writes, counted; the last one is "Class Name".
    ASSERT_EQ(effectmanager::RegisterFrameworkEffect(effect, "Doomed", "CDoomed"), QXINTRFC_OK);
    // Counted in a trial run instead of written as a fixed number, so the test still hits the last
    // write when a registration comes to write more or fewer values.
    const int writes = seam.Calls("RegSetValueExA");
    ASSERT_GT(writes, 0);
    ASSERT_EQ(effectmanager::UnregisterEffect(effect), QXINTRFC_OK);
    // The second registration must start from the same empty state as the first, or its number of
    // writes could differ from the one counted.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kComponentsKey));

    // Without this the trial run's calls would still be in the count, and the failure would not
    // fall on the last write of the registration below.
    seam.ResetCounts();
    seam.FailNth("RegSetValueExA", writes, ERROR_ACCESS_DENIED);
    // The caller gets the reason of the failed write, while the component key and category entry
    // written before it are gone again.
    EXPECT_EQ(effectmanager::RegisterFrameworkEffect(effect, "Doomed", "CDoomed"), QXINTRFC_ACCESS_DENIED);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(effect)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntry(effect)));
    EXPECT_EQ(effectmanager::RegisterFrameworkEffect(effect, "Doomed", nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ComponentKey(effect)));
}

}  // namespace
