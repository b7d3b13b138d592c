#include "testing/effect_test_host.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ambrel::CEffectManager;
using ambrel::EffectQueryMessage;
using qxtest::GuidText;
using qxtest::NewGuid;
using qxtest::WriteRaw;
using qxtest::WriteString;

const std::string kEffectCategory = qxtest::kCategoryRoot + "\\" + qxtest::kEffectCategory;

struct Listed {
    std::string name;
    std::string classId;
};

// Walking the reply moves its cursor, so the message cannot be const. A null reply, or one of
// another type, fails the expectation and gives an empty list instead of a crash.
std::vector<Listed> Effects(ambrel::CMessage* reply) {
    std::vector<Listed> listed;
    auto* query = dynamic_cast<EffectQueryMessage*>(reply);
    EXPECT_NE(query, nullptr) << "the reply to a query is a query";
    if (!query) return listed;
    std::string name;
    GUID classId;
    for (bool more = query->GetFirstEffect(name, classId); more; more = query->GetNextEffect(name, classId))
        listed.push_back({name, GuidText(classId)});
    return listed;
}

class EffectManagerTest : public qxtest::EffectTestHost {
protected:
    // The request lives on the stack while the reply is deleted by the returned pointer, so the
    // reply must be a separate heap object. No reply becomes an empty pointer.
    std::unique_ptr<ambrel::CMessage> Query(CEffectManager& manager) {
        EffectQueryMessage query;
        return std::unique_ptr<ambrel::CMessage>(manager.MessageReceiver(&query));
    }
};

TEST_F(EffectManagerTest, MadeByItsFactoryWithOneReference) {
    const ambrel::CObjectFactory* factory = ambrel::FindObjectFactory("CEffectManager");
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetKind(), "Component");
    EXPECT_FALSE(factory->GetFlag());
    EXPECT_EQ(factory->GetFirstNumber(), 8);
    EXPECT_EQ(factory->GetSecondNumber(), 1);
    EXPECT_EQ(factory->GetDescription(), "Unspecified description");
    EXPECT_EQ(factory->GetUsageNotes(), "No usage notes provided");
    EXPECT_TRUE(factory->GetObjectType() == typeid(CEffectManager));

    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetName(), "Unspecified");
    // The caller holds the only reference.
    EXPECT_EQ(manager->GetRefCount(), 1);
    EXPECT_EQ(manager->GetFactory(), factory);
}

TEST_F(EffectManagerTest, MessagesOtherThanItsOwnGetTheDefaultHandling) {
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    ambrel::SchemaErrorMessage error(ambrel::SchemaErrorMessage::ERRORTYPE_OUT_OF_MEMORY);
    ambrel::CMessage plain("SomethingElse");
    // The framework's default handling answers nothing.
    EXPECT_EQ(manager->MessageReceiver(&error), nullptr);
    EXPECT_EQ(manager->MessageReceiver(&plain), nullptr);
    // Casting null gives null, so neither of the manager's own branches is taken and the base
    // class receives the null.
    EXPECT_EQ(manager->MessageReceiver(nullptr), nullptr);

    // Its own messages bypass it through ParentMessageReceiver.
    WriteString(HKEY_LOCAL_MACHINE, kEffectCategory, nullptr, "");
    EffectQueryMessage query;
    // The category exists by now, so a null result here comes from the path taken and not from a
    // missing category. The same request gets a reply through MessageReceiver below.
    EXPECT_EQ(manager->ParentMessageReceiver(&query), nullptr);
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&query));
    EXPECT_NE(reply, nullptr);
}

TEST_F(EffectManagerTest, NoEffectCategoryGivesNoReply) {
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Query(*manager), nullptr);
    // Called directly, because MessageReceiver calls this handler only after a successful cast and
    // so cannot pass it null.
    EXPECT_EQ(manager->EffectQueryMessageHandler(nullptr), nullptr);
}

TEST_F(EffectManagerTest, EmptyCategoryGivesEmptyReply) {
    // Writing a default value creates the key without any entry below it. That is enough for a
    // reply, unlike the missing category in the test above.
    WriteString(HKEY_LOCAL_MACHINE, kEffectCategory, nullptr, "");
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<ambrel::CMessage> reply = Query(*manager);
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(Effects(reply.get()).empty());
}

TEST_F(EffectManagerTest, ListsEveryEffectWithItsOwnNameInEnumerationOrder) {
    const GUID ids[] = {NewGuid(), NewGuid(), NewGuid()};
    const char* names[] = {"Echo", "Blur", "Fade"};
    for (int i = 0; i < 3; ++i) AddEffect(ids[i], names[i]);
    // The order the registry enumerates the category entries in.
    std::vector<std::string> order = qxtest::SubkeyNames(HKEY_LOCAL_MACHINE, kEffectCategory);
    ASSERT_EQ(order.size(), 3u);

    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    // A request that already lists effects is answered like an empty one and left alone.
    EffectQueryMessage query;
    query.AddEffect("Stale", GUID_NULL);
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&query));
    ASSERT_NE(reply, nullptr);
    // The reply must be another object: the request is on the stack and the reply is deleted.
    EXPECT_NE(reply.get(), &query);

    std::vector<Listed> listed = Effects(reply.get());
    ASSERT_EQ(listed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i].classId, order[i]) << "entry " << i;
        // Position in ids says nothing about position in the listing, so the name is looked up by
        // identifier. An identifier that matches none has already failed the comparison with
        // order.
        for (int j = 0; j < 3; ++j)
            if (GuidText(ids[j]) == listed[i].classId) {
                EXPECT_EQ(listed[i].name, names[j]) << "entry " << i;
            }
    }
    std::vector<Listed> request = Effects(&query);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].name, "Stale");
}

// The longest readable name is 255 characters, which with its terminator takes 256 bytes. One
// character more, or 256 bytes with no terminator, gives an empty name, but the effect is still
// listed.
TEST_F(EffectManagerTest, EffectWithUnreadableNameIsListedWithEmptyName) {
    struct Case {
        const char* what;
        void (*arrange)(const GUID& classId);
        std::string expected;
    } cases[] = {
        {"no component key", [](const GUID&) {}, ""},
        {"default value of another type",
         [](const GUID& id) {
             // Four letters and the terminator make 5 bytes, so only the value's type differs from
             // a readable name.
             WriteRaw(HKEY_LOCAL_MACHINE, ComponentKey(id), nullptr, REG_EXPAND_SZ, "Echo", 5);
         },
         ""},
        {"name of 256 characters",
         [](const GUID& id) { WriteString(HKEY_LOCAL_MACHINE, ComponentKey(id), nullptr, std::string(256, 'n')); },
         ""},
        {"name stored without terminator filling the buffer",
         [](const GUID& id) {
             const std::string name(256, 'u');
             WriteRaw(HKEY_LOCAL_MACHINE, ComponentKey(id), nullptr, REG_SZ, name.data(), 256);
         },
         ""},
        {"name of 255 characters, the longest that fits",
         [](const GUID& id) { WriteString(HKEY_LOCAL_MACHINE, ComponentKey(id), nullptr, std::string(255, 'f')); },
         std::string(255, 'f')},
    };
    // One manager serves all the cases, so each query must also notice that the keys changed since
    // the one before.
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    for (const Case& c : cases) {
        // Clears the previous case's effect, so that exactly one is listed. The result is ignored
        // because there may be nothing to delete on the first pass.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, qxtest::kVendorKey.c_str());
        const GUID id = NewGuid();
        AddEffect(id, nullptr);
        c.arrange(id);
        std::unique_ptr<ambrel::CMessage> reply = Query(*manager);
        ASSERT_NE(reply, nullptr) << c.what;
        std::vector<Listed> listed = Effects(reply.get());
        ASSERT_EQ(listed.size(), 1u) << c.what;
        EXPECT_EQ(listed[0].classId, GuidText(id)) << c.what;
        EXPECT_EQ(listed[0].name, c.expected) << c.what;
    }
}

TEST_F(EffectManagerTest, NoReplyWhenTheFrameworkCannotMakeOne) {
    AddEffect(NewGuid(), "Echo");
    // A host that sets itself up by hand and registers no factory for the reply.
    EndHostSetup();
    ambrel::CComponent host("ByHand");
    qxtest::ManagerPtr manager(dynamic_cast<CEffectManager*>(host.CreateObject("CEffectManager")));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Query(*manager), nullptr);
}

}  // namespace
