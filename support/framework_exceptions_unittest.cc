/*
 * Checks that every listed exception class keeps its name, description and component through
 * construction and copying, and that handlers tell it apart from another class while CExcept still
 * catches it. Case structs carry each class, its expected name and a second class into a typed
 * suite, which runs each typed test once per case. The last test repeats the handler checks with
 * an exception raised inside a loaded module.
 */
#include "EffectManager.h"
#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each class, the name it must carry, and another class of the family that
// must not catch it.
#define EXCEPTION_CASE(Class, OtherClass)               \
    struct Class##Case {                             \
        using Type = ambrel::Class;                  \
        using Other = ambrel::OtherClass;            \
        static constexpr const char* kName = #Class; \
    };
// The cases form a ring: each names the next class as its other, and the last names the first, so
// every class also serves once as the handler that must not match. A new class needs a case here
// and an entry in AllExceptions, or it is not tested.
EXCEPTION_CASE(BadCastException, FactoryNotFound)
EXCEPTION_CASE(FactoryNotFound, MemAllocException)
EXCEPTION_CASE(MemAllocException, WindowsException)
EXCEPTION_CASE(WindowsException, LoadDLLError)
EXCEPTION_CASE(LoadDLLError, RegisterEntryNotFound)
EXCEPTION_CASE(RegisterEntryNotFound, ObjectNotFound)
EXCEPTION_CASE(ObjectNotFound, NotAComponent)
EXCEPTION_CASE(NotAComponent, RecreatingSingleton)
EXCEPTION_CASE(RecreatingSingleton, NotSingletonException)
EXCEPTION_CASE(NotSingletonException, SchedulerException)
EXCEPTION_CASE(SchedulerException, CSampleBufferExceeded)
EXCEPTION_CASE(CSampleBufferExceeded, BadCopyOverSmartPointer)
EXCEPTION_CASE(BadCopyOverSmartPointer, BadCastException)
#undef EXCEPTION_CASE

using AllExceptions =
    ::testing::Types<BadCastExceptionCase, FactoryNotFoundCase, MemAllocExceptionCase, WindowsExceptionCase,
                     LoadDLLErrorCase, RegisterEntryNotFoundCase, ObjectNotFoundCase, NotAComponentCase,
                     RecreatingSingletonCase, NotSingletonExceptionCase, SchedulerExceptionCase,
                     CSampleBufferExceededCase, BadCopyOverSmartPointerCase>;

template <class Case>
class FrameworkException : public ::testing::Test {};
TYPED_TEST_SUITE(FrameworkException, AllExceptions);

// A minimal component whose address the tests can compare, and which can be asked to create
// others.
class Origin : public ambrel::CComponent {
public:
    Origin() : CComponent("Origin") {}
};

TYPED_TEST(FrameworkException, DefaultConstructionCarriesOnlyTheTypeName) {
    typename TypeParam::Type error;
    EXPECT_EQ(error.GetTypeName(), TypeParam::kName);
    EXPECT_EQ(error.GetDescription(), "");
    EXPECT_EQ(error.GetComponent(), nullptr);
    EXPECT_EQ(error.GetExtra(), "");
}

TYPED_TEST(FrameworkException, CopyAndInitializeKeepEverything) {
    Origin origin;
    typename TypeParam::Type error("library did not load", &origin);
    // Called before the copy is made, so a field it cleared would show up in both objects.
    error.Initialize();
    typename TypeParam::Type copy(error);
    // Both objects are read through CExcept pointers, as a handler for the base class would see
    // them.
    for (const ambrel::CExcept* e : {static_cast<const ambrel::CExcept*>(&error), static_cast<const ambrel::CExcept*>(&copy)}) {
        EXPECT_EQ(e->GetTypeName(), TypeParam::kName);
        EXPECT_EQ(e->GetDescription(), "library did not load");
        EXPECT_STREQ(e->WhatAsString(), "library did not load");
        // The copy must refer to the same component, not to a duplicate of it.
        EXPECT_EQ(e->GetComponent(), &origin);
        EXPECT_EQ(e->GetExtra(), "");
    }
}

TYPED_TEST(FrameworkException, CaughtByOwnTypeAndByCExceptButNotByAnother) {
    using Type = typename TypeParam::Type;
    using Other = typename TypeParam::Other;
    // Holds the name of the handler that ran, so a failed comparison reports which one it was.
    const char* caughtBy = "nothing";
    try {
        try {
            // The inner handler is tried first. If Type derived from Other, it would stop there
            // and the outer handler would never run.
            throw Type("raised");
        } catch (const Other&) {
            caughtBy = "the other class";
        }
    } catch (const Type& error) {
        caughtBy = "its own class";
        EXPECT_EQ(error.GetTypeName(), TypeParam::kName);
    }
    EXPECT_STREQ(caughtBy, "its own class");

    // caughtBy still holds the text of the first half, so the last comparison passes only if this
    // handler runs.
    try {
        throw Type("raised");
    } catch (const ambrel::CExcept& error) {
        caughtBy = "CExcept";
        EXPECT_EQ(error.GetTypeName(), TypeParam::kName);
        EXPECT_EQ(error.GetDescription(), "raised");
    }
    EXPECT_STREQ(caughtBy, "CExcept");
}

// Raised in a filter module's constructor, unwound through the framework's
// CreateComponent in VemCore.vem, caught in this program.
TEST(FrameworkExceptionAcrossModules, CaughtByItsTypeAndAsCExcept) {
    // Declared before origin and so destroyed after it, which keeps the module loaded while
    // exceptions raised by its code are handled.
    qx::UniqueModule module(LoadLibraryA("qxtest_filter_a.dll"));
    // Without the module the creation below could not reach the throwing constructor, so the test
    // ends here.
    ASSERT_TRUE(module);
    Origin origin;
    const char* caughtBy = "nothing";
    try {
        try {
            origin.CreateComponent("CThrowingFilterA");
        } catch (const ambrel::FactoryNotFound&) {
            caughtBy = "FactoryNotFound";
        }
    } catch (const ambrel::NotAComponent& error) {
        caughtBy = "NotAComponent";
        // The description shows that this is the constructor's own exception and not another
        // NotAComponent raised on the way.
        EXPECT_EQ(error.GetDescription(), "refuses to be made");
    }
    EXPECT_STREQ(caughtBy, "NotAComponent");

    try {
        origin.CreateComponent("CThrowingFilterA");
    } catch (const ambrel::CExcept& error) {
        caughtBy = "CExcept";
        // Caught by reference, so the object is not sliced and still carries the name set by its
        // own class.
        EXPECT_EQ(error.GetTypeName(), "NotAComponent");
    }
    EXPECT_STREQ(caughtBy, "CExcept");
}

}  // namespace
