/*
 * Checks the calls that spell a class identifier and its component key path against the test
 * layout's literals. Buffers start filled with 0xbd, so a byte written where none belongs shows as
 * changed. Expected path sizes come from the literal path plus its terminator.
 */
#include "QXServices.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// {C4BE065D-CD80-4D8B-82D9-913EA8544B54}
const CLSID kClass = {0xC4BE065D, 0xCD80, 0x4D8B, {0x82, 0xD9, 0x91, 0x3E, 0xA8, 0x54, 0x4B, 0x54}};
const char* const kClassText = qxtest::kModuleClassIdText;
const std::string kComponentPath = qxtest::ComponentKey(kClassText);

TEST(ConvertClsidToString, FullCapacityGivesBracedUpperCaseText) {
    char buffer[64];
    memset(buffer, 0xbd, sizeof buffer);
    ASSERT_EQ(QXConvertCLSIDToString(kClass, buffer, 39), QXINTRFC_OK);
    EXPECT_STREQ(buffer, kClassText);
    EXPECT_EQ(static_cast<unsigned char>(buffer[39]), 0xbd) << "wrote past the capacity";
}

TEST(ConvertClsidToString, CapacityOfTextOnlyLeavesTerminatorOut) {
    char buffer[64];
    memset(buffer, 0xbd, sizeof buffer);
    ASSERT_EQ(QXConvertCLSIDToString(kClass, buffer, 38), QXINTRFC_OK);
    // 32 hex digits, 4 hyphens and 2 braces fill all 38 bytes, so the result has no terminator and
    // must be read by length.
    EXPECT_EQ(std::string(buffer, 38), kClassText);
    EXPECT_EQ(static_cast<unsigned char>(buffer[38]), 0xbd);
}

TEST(QueryComponentKeyName, SizeProtocol) {
    const DWORD n = static_cast<DWORD>(kComponentPath.size() + 1);
    DWORD needed = 0xdeadbeef;
    ASSERT_EQ(QXQueryRegistrySubKeyNameForComponent(kClass, nullptr, 0, &needed), QXINTRFC_OK);
    EXPECT_EQ(needed, n);

    char buffer[1100];
    memset(buffer, 0xbd, sizeof buffer);
    needed = 0xdeadbeef;
    // One byte short: n - 1 holds the path without its terminator.
    ASSERT_EQ(QXQueryRegistrySubKeyNameForComponent(kClass, buffer, n - 1, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, n);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xbd) << "a too small buffer must stay untouched";

    // The failed call stored n here; without a fresh sentinel the last check could not tell an
    // untouched variable from one rewritten with n.
    needed = 0xdeadbeef;
    ASSERT_EQ(QXQueryRegistrySubKeyNameForComponent(kClass, buffer, n, &needed), QXINTRFC_OK);
    EXPECT_EQ(std::string(buffer), kComponentPath);
    EXPECT_EQ(needed, 0xdeadbeefu) << "success leaves the size variable as it was";
}

TEST(QueryComponentKeyName, NeedsNoRegistration) {
    // An identifier no one registered: the path function never reads the registry.
    GUID unknown;
    ASSERT_EQ(CoCreateGuid(&unknown), S_OK);
    char buffer[128];
    DWORD needed = 0;
    EXPECT_EQ(QXQueryRegistrySubKeyNameForComponent(unknown, buffer, sizeof buffer, &needed), QXINTRFC_OK);
    // The comparison stops after the root, a backslash and the opening brace, hence size + 2,
    // because the identifier is new on each run.
    EXPECT_EQ(std::strncmp(buffer, (qxtest::kComponentRoot + "\\{").c_str(), qxtest::kComponentRoot.size() + 2), 0);
}

}  // namespace
