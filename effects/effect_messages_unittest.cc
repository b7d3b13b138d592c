/*
 * Checks the module's three message classes as value types, and which of them the module registers
 * a factory for. The query tests build a list of name and class id pairs, walk it with
 * GetFirstEffect and GetNextEffect, and compare what comes out through shared helpers. Outputs are
 * preloaded with marker values where a test must show that a failed call wrote nothing. The copy
 * tests destroy the source before reading the copies, so state still shared with it would show up.
 * The factory tests look classes up by name in the process-wide framework registry, so their
 * results depend on which factories are registered in the test process.
 */
#include "EffectManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ambrel::CreateEffectFilterMessage;
using ambrel::EffectQueryMessage;
using ambrel::SchemaErrorMessage;

const GUID kFirst = {0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
const GUID kSecond = {0x22222222, 0x2222, 0x2222, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22}};
const GUID kThird = {0x33333333, 0x3333, 0x3333, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}};
// Differs from the three ids above, so finding it in an output after a failed call shows that the
// call left the output alone.
const GUID kSentinel = {0xdeadbeef, 0xdead, 0xbeef, {0xde, 0xad, 0xbe, 0xef, 0xde, 0xad, 0xbe, 0xef}};

struct Effect {
    std::string name;
    GUID classId;
};

// Everything a reader sees from the message's current position on.
std::vector<Effect> Remaining(EffectQueryMessage& message) {
    std::vector<Effect> seen;
    // One buffer serves every call and push_back copies it. The loop moves the message's own
    // position, so a second call straight afterwards returns an empty list.
    Effect effect{"", kSentinel};
    while (message.GetNextEffect(effect.name, effect.classId)) seen.push_back(effect);
    return seen;
}

std::vector<Effect> All(EffectQueryMessage& message) {
    std::vector<Effect> seen;
    Effect effect{"", kSentinel};
    // Rewinds the message and takes the first pair; Remaining then continues from the second. This
    // makes the result independent of where the message stood before.
    if (!message.GetFirstEffect(effect.name, effect.classId)) return seen;
    seen.push_back(effect);
    for (const Effect& next : Remaining(message)) seen.push_back(next);
    return seen;
}

void ExpectEffects(const std::vector<Effect>& seen, const std::vector<Effect>& expected) {
    // A size mismatch returns from this helper only, which keeps the indexing below in range; the
    // calling test carries on.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].name, expected[i].name) << "effect " << i;
        EXPECT_TRUE(IsEqualGUID(seen[i].classId, expected[i].classId)) << "effect " << i;
    }
}

EffectQueryMessage ThreeEffects() {
    EffectQueryMessage message;
    message.AddEffect("Echo", kFirst);
    message.AddEffect("Blur", kSecond);
    message.AddEffect("Fade", kThird);
    return message;
}

TEST(EffectQueryMessage, EmptyMessageGivesNothingAndLeavesOutputs) {
    EffectQueryMessage message;
    std::string name = "untouched";
    GUID classId = kSentinel;
    EXPECT_FALSE(message.GetNextEffect(name, classId)) << "before any GetFirstEffect";
    EXPECT_FALSE(message.GetFirstEffect(name, classId));
    EXPECT_FALSE(message.GetNextEffect(name, classId));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(IsEqualGUID(classId, kSentinel));
}

TEST(EffectQueryMessage, IteratesPairsInOrderAndStaysAtTheEnd) {
    EffectQueryMessage message = ThreeEffects();
    std::string name = "untouched";
    GUID classId = kSentinel;
    EXPECT_FALSE(message.GetNextEffect(name, classId)) << "no position before GetFirstEffect";
    EXPECT_EQ(name, "untouched");

    ExpectEffects(All(message), {{"Echo", kFirst}, {"Blur", kSecond}, {"Fade", kThird}});
    // Past the end, further calls keep failing and write nothing.
    name = "untouched";
    classId = kSentinel;
    EXPECT_FALSE(message.GetNextEffect(name, classId));
    EXPECT_FALSE(message.GetNextEffect(name, classId));
    EXPECT_EQ(name, "untouched");
    EXPECT_TRUE(IsEqualGUID(classId, kSentinel));
    // GetFirstEffect starts over.
    ExpectEffects(All(message), {{"Echo", kFirst}, {"Blur", kSecond}, {"Fade", kThird}});
}

TEST(EffectQueryMessage, EffectAddedDuringIterationIsSeen) {
    EffectQueryMessage message;
    message.AddEffect("Echo", kFirst);
    std::string name;
    GUID classId;
    ASSERT_TRUE(message.GetFirstEffect(name, classId));
    // The position is on Echo, at that moment the last pair. The new pair lands behind it, so the
    // walk goes on to Blur and does not repeat Echo.
    message.AddEffect("Blur", kSecond);
    ExpectEffects(Remaining(message), {{"Blur", kSecond}});
}

TEST(EffectQueryMessage, CopyKeepsPositionAndOutlivesSource) {
    auto source = std::make_unique<EffectQueryMessage>(ThreeEffects());
    std::string name;
    GUID classId;
    ASSERT_TRUE(source->GetFirstEffect(name, classId));

    EffectQueryMessage copy(*source);
    EffectQueryMessage assigned;
    // Gives the target a pair of its own, so an assignment that appended instead of replacing
    // would be caught by the full listing at the end.
    assigned.AddEffect("Other", kThird);
    assigned = *source;

    // The source moves on; the copies do not follow it.
    ASSERT_TRUE(source->GetNextEffect(name, classId));
    // By now the source stands on Blur. Copies that shared its position would have only Fade left,
    // while independent ones still stand on Echo and yield Blur and Fade.
    source.reset();

    EXPECT_EQ(copy.GetMessageName(), "EffectQueryMessage");
    ExpectEffects(Remaining(copy), {{"Blur", kSecond}, {"Fade", kThird}});
    ExpectEffects(Remaining(assigned), {{"Blur", kSecond}, {"Fade", kThird}});
    ExpectEffects(All(assigned), {{"Echo", kFirst}, {"Blur", kSecond}, {"Fade", kThird}});
}

TEST(EffectQueryMessage, CopyOfUniteratedMessageHasNoPosition) {
    EffectQueryMessage source = ThreeEffects();
    EffectQueryMessage copy(source);
    // The three pairs were copied, but without a GetFirstEffect there is no position to advance
    // from, so nothing comes out.
    EXPECT_TRUE(Remaining(copy).empty());
    ExpectEffects(All(copy), {{"Echo", kFirst}, {"Blur", kSecond}, {"Fade", kThird}});
}

TEST(EffectQueryMessage, SelfAssignmentChangesNothing) {
    EffectQueryMessage message = ThreeEffects();
    std::string name;
    GUID classId;
    ASSERT_TRUE(message.GetFirstEffect(name, classId));
    EffectQueryMessage& alias = message;
    // Both sides are the same object: an assignment that cleared its target before copying would
    // lose the pairs and the position on Echo.
    message = alias;
    ExpectEffects(Remaining(message), {{"Blur", kSecond}, {"Fade", kThird}});
    ExpectEffects(All(message), {{"Echo", kFirst}, {"Blur", kSecond}, {"Fade", kThird}});
}

// A filter that notices its own destruction.
class WatchedFilter : public ambrel::CFilter {
public:
    // CComponent is a virtual base of CFilter, so this most derived class has to initialise it.
    // The flag is borrowed and must outlive the filter, whose destructor writes to it.
    explicit WatchedFilter(bool* destroyed) : CComponent("WatchedFilter"), destroyed_(destroyed) {}
    ~WatchedFilter() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST(CreateEffectFilterMessage, NewMessageHasNoFilterAndNoName) {
    CreateEffectFilterMessage message;
    std::string name = "untouched";
    GUID classId = kSentinel;
    message.GetEffect(name, classId);
    EXPECT_EQ(message.GetFilter(), nullptr);
    EXPECT_EQ(name, "");
    EXPECT_EQ(message.GetMessageName(), "CreateEffectFilterMessage");
}

TEST(CreateEffectFilterMessage, CopiesShareTheFilterAndNeverDestroyIt) {
    bool destroyed = false;
    // Lives on the stack and is declared after the flag, so it is destroyed first. Messages only
    // borrow it.
    WatchedFilter filter(&destroyed);
    {
        auto source = std::make_unique<CreateEffectFilterMessage>();
        source->SetEffect("Echo", kFirst);
        source->SetFilter(&filter);

        CreateEffectFilterMessage copy(*source);
        CreateEffectFilterMessage assigned;
        assigned.SetEffect("Other", kSecond);
        assigned = *source;
        CreateEffectFilterMessage& alias = assigned;
        assigned = alias;
        source.reset();

        for (const CreateEffectFilterMessage* message : {&copy, &assigned}) {
            std::string name;
            GUID classId = kSentinel;
            message->GetEffect(name, classId);
            EXPECT_EQ(name, "Echo");
            EXPECT_TRUE(IsEqualGUID(classId, kFirst));
            EXPECT_EQ(message->GetFilter(), &filter);
        }
    }
    // All three messages are gone here but the filter is still in scope, so only a message
    // destroying it could have set the flag.
    EXPECT_FALSE(destroyed);
}

TEST(SchemaErrorMessage, ErrorTypeSurvivesCopyAndAssignment) {
    SchemaErrorMessage message(SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY);
    // Compared with the plain number, so renumbering the enumerator fails the test too.
    EXPECT_EQ(message.GetErrorType(), 32);
    SchemaErrorMessage copy(message);
    EXPECT_EQ(copy.GetErrorType(), 32);
    SchemaErrorMessage assigned;
    assigned = message;
    EXPECT_EQ(assigned.GetErrorType(), 32);
    EXPECT_EQ(assigned.GetMessageName(), "SchemaErrorMessage");

    SchemaErrorMessage later;
    later.SetErrorType(SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY);
    EXPECT_EQ(later.GetErrorType(), 32);
}

TEST(EffectMessageFactories, OnlyTheFilterRequestHasAFactoryOfTheModule) {
    const ambrel::CObjectFactory* factory = ambrel::FindObjectFactory("CreateEffectFilterMessage");
    // Stops the test here on null, since everything below dereferences the factory.
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetKind(), "Message");
    EXPECT_FALSE(factory->GetFlag());
    EXPECT_EQ(factory->GetFirstNumber(), 2);
    EXPECT_EQ(factory->GetSecondNumber(), 1);
    EXPECT_EQ(factory->GetDescription(), "Unspecified description");
    EXPECT_EQ(factory->GetUsageNotes(), "No usage notes provided");
    EXPECT_TRUE(factory->GetObjectType() == typeid(CreateEffectFilterMessage));
    EXPECT_EQ(factory->GetObjectSize(), sizeof(CreateEffectFilterMessage));

    // The host registers these two.
    EXPECT_EQ(ambrel::FindObjectFactory("EffectQueryMessage"), nullptr);
    EXPECT_EQ(ambrel::FindObjectFactory("SchemaErrorMessage"), nullptr);
}

TEST(EffectMessageFactories, FilterRequestMadeByNameIsANewEmptyRequest) {
    // CreateObject is a member of CComponent, so some component has to make the call. This one is
    // on the stack with a count of zero and must not be handed to Release, which destroys a
    // component whose count falls to zero.
    class Host : public ambrel::CComponent {
    public:
        Host() : CComponent("Host") {}
    } host;
    // The caller owns the new object. Holding it by its base pointer frees it even when the cast
    // below fails.
    std::unique_ptr<ambrel::CBaseObject> object(host.CreateObject("CreateEffectFilterMessage"));
    auto* message = dynamic_cast<CreateEffectFilterMessage*>(object.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetFilter(), nullptr);
    // The same factory object, not merely an equal one: creation by name records its maker in the
    // message.
    EXPECT_EQ(message->GetFactory(), ambrel::FindObjectFactory("CreateEffectFilterMessage"));
}

}  // namespace
