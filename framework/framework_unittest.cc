// The framework stand-ins keep the contract that the effect manager relies on.
#include "VemGrph.h"
#include "testing/modules/counting_com_filter/counting_base_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace {

using ambrel::CBaseObject;
using ambrel::CComponent;
using ambrel::CExcept;
using ambrel::CMessage;
using ambrel::ObjectFactoryClass;

// Probes of both kinds now alive: constructors add, destructors subtract. SetUp zeroes it and
// TearDown expects zero again, so each test must destroy what it creates.
int liveProbes = 0;

class ProbeComponent : public CComponent {
public:
    ProbeComponent() : CComponent("ProbeComponent") { ++liveProbes; }
    ~ProbeComponent() override { --liveProbes; }
    bool initialized = false;

protected:
    // Reached through the factory's InitializeObject, so a probe made without a factory keeps the
    // flag false.
    void Initialize() override { initialized = true; }
};

class ProbeMessage : public CMessage {
public:
    ProbeMessage() : CMessage("ProbeMessage") { ++liveProbes; }
    ~ProbeMessage() override { --liveProbes; }
};

class Host : public CComponent {
public:
    Host() : CComponent("Host") {}
    // Sends in the host's name, which makes the host the sender that a sink sees.
    void Dispatch(CMessage* message) { DispatchMessage(message); }
};

class Framework : public ::testing::Test {
protected:
    void SetUp() override { liveProbes = 0; }
    // The sink and the gate are process-wide, and a sink's context may point at a local of the
    // finished test, so both are reset here even after a failed assertion. The leak check runs
    // once the test's locals are gone.
    void TearDown() override {
        ambrel::SetMessageSink(nullptr, nullptr);
        ambrel::SetAllocationGate(nullptr, nullptr);
        EXPECT_EQ(liveProbes, 0) << "framework objects leaked";
    }
    Host host;
};

TEST_F(Framework, FactoryIsKnownByNameForItsLifetime) {
    {
        ObjectFactoryClass<ProbeComponent> factory("Probe", "Component", false, 8, 1, "d", "u");
        // The pointer deletes the probe directly, without Release, although the probe carries a
        // reference. Declared after the factory, it goes first, while the factory that the probe
        // points to still exists.
        std::unique_ptr<CBaseObject> object(host.CreateObject("Probe"));
        auto* probe = dynamic_cast<ProbeComponent*>(object.get());
        ASSERT_NE(probe, nullptr);
        EXPECT_TRUE(probe->initialized);
        EXPECT_EQ(probe->GetFactory(), &factory);
        EXPECT_EQ(factory.GetObjectSize(), sizeof(ProbeComponent));
    }
    EXPECT_EQ(host.CreateObject("Probe"), nullptr);
    EXPECT_EQ(ambrel::FindObjectFactory("Probe"), nullptr);
}

TEST_F(Framework, LaterFactoryOfOneNameHidesTheEarlierUntilWithdrawn) {
    ObjectFactoryClass<ProbeComponent> earlier("Probe", "Component", false, 0, 0, "", "");
    {
        ObjectFactoryClass<ProbeMessage> later("Probe", "Message", false, 0, 0, "", "");
        // The name now lists earlier, then later, and the lookup takes the last. Destroying the
        // later one leaves the earlier as the last entry.
        EXPECT_EQ(ambrel::FindObjectFactory("Probe"), &later);
    }
    EXPECT_EQ(ambrel::FindObjectFactory("Probe"), &earlier);
}

TEST_F(Framework, CreateComponentRaisesCExceptForUnknownOrNonComponentClasses) {
    ObjectFactoryClass<ProbeMessage> messages("ProbeMessage", "Message", false, 0, 0, "", "");
    struct Case {
        const char* className;
        CExcept::ERRORCODE code;
    } cases[] = {{"NoSuchClass", CExcept::ERRORCODE_FACTORY_NOT_FOUND},
                 {"ProbeMessage", CExcept::ERRORCODE_NOT_A_COMPONENT}};
    for (const Case& c : cases) {
        try {
            host.CreateComponent(c.className);
            ADD_FAILURE() << c.className << ": no exception";
        } catch (const CExcept& error) {
            EXPECT_EQ(error.What(), c.code) << c.className;
            EXPECT_EQ(error.GetComponent(), &host) << c.className;
        }
    }
    // The message made for the second case was destroyed again (TearDown).
}

// The factory's BaseInitialize takes the first reference, so the count runs 1, 2, 1, 0. The
// Release that returns 0 has deleted the component, which must not be touched afterwards.
TEST_F(Framework, FactoryComponentCarriesOneReferenceAndDiesWithTheLast) {
    ObjectFactoryClass<ProbeComponent> factory("Probe", "Component", false, 0, 0, "", "");
    CComponent* component = host.CreateComponent("Probe");
    EXPECT_EQ(component->GetRefCount(), 1);
    EXPECT_EQ(component->AddRef(), 2);
    EXPECT_EQ(component->Release(), 1);
    EXPECT_EQ(liveProbes, 1);
    EXPECT_EQ(component->Release(), 0);
    EXPECT_EQ(liveProbes, 0);

    ProbeComponent plain;
    EXPECT_EQ(plain.GetRefCount(), 0) << "a plain allocation starts without a reference";
}

TEST_F(Framework, DispatchedMessagesReachTheSinkOrAreDestroyed) {
    struct Delivery {
        CComponent* sender;
        std::unique_ptr<CMessage> message;
    };
    std::vector<Delivery> delivered;
    // A lambda without captures converts to the plain function pointer, so the vector travels as
    // the context. The sink owns each message it is given and stores it in a unique_ptr at once.
    ambrel::SetMessageSink(
        [](CComponent* sender, CMessage* message, void* context) {
            static_cast<std::vector<Delivery>*>(context)->push_back({sender, std::unique_ptr<CMessage>(message)});
        },
        &delivered);
    auto* message = new ProbeMessage;
    host.Dispatch(message);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].sender, &host);
    EXPECT_EQ(delivered[0].message.get(), message);
    // Destroys the received message, so that the zero expected below speaks for the second message
    // alone.
    delivered.clear();

    ambrel::SetMessageSink(nullptr, nullptr);
    host.Dispatch(new ProbeMessage);
    EXPECT_EQ(liveProbes, 0) << "a message nobody receives is destroyed";
}

TEST_F(Framework, ClosedAllocationGateFailsLikeAnExhaustedHeap) {
    ObjectFactoryClass<ProbeComponent> factory("Probe", "Component", false, 0, 0, "", "");
    ambrel::SetAllocationGate([](std::size_t, void*) { return false; }, nullptr);
    EXPECT_THROW(host.CreateObject("Probe"), std::bad_alloc);
    EXPECT_THROW(new ProbeMessage, std::bad_alloc);
    // The gate is asked in operator new, before any constructor runs, so a refused allocation
    // never counts as a live probe.
    EXPECT_EQ(liveProbes, 0);

    ambrel::SetAllocationGate(nullptr, nullptr);
    std::unique_ptr<CBaseObject> object(host.CreateObject("Probe"));
    EXPECT_NE(object, nullptr);
}

TEST_F(Framework, DirectShowFilterHoldsItsOwnReference) {
    volatile LONG references = 0;
    volatile LONG alive = 0;
    auto* filter = new qxtest::CountingBaseFilter(&references, &alive, GUID_NULL);
    auto* wrapper = new ambrel::CDirectShowFilter("Echo", filter);
    filter->Release();  // the creator's own reference
    // The wrapper's constructor added a reference to the creator's one; with the creator's
    // released, the wrapper's is the only one left, and deleting the wrapper ends the filter.
    EXPECT_EQ(references, 1);
    EXPECT_EQ(wrapper->GetBaseFilter(), filter);
    EXPECT_EQ(wrapper->GetName(), "Echo");
    // Starting from CComponent makes this a run-time check; a cast straight from the wrapper to
    // its base would be settled at compile time.
    EXPECT_NE(dynamic_cast<ambrel::CFilter*>(static_cast<CComponent*>(wrapper)), nullptr);
    delete wrapper;
    EXPECT_EQ(references, 0);
    EXPECT_EQ(alive, 0);
}

}  // namespace
