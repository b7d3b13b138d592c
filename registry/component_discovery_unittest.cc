/*
 * Calls QXEnumComponents and QXGetComponentFriendlyName on keys written into a registry sandbox,
 * and checks their results as well as what they leave alone. Outputs are filled beforehand with
 * 0xdeadbeef or 0xbd bytes, so a write that should not happen shows. Class identifiers are new in
 * each test, so the expected order is read back from the registry rather than taken from the order
 * of creation. The fault tests at the end make one chosen system call fail and also check that no
 * key stays open.
 */
#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/native_keys.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qxtest::ComponentKey;
using qxtest::GuidText;
using qxtest::kCategoryRoot;
using qxtest::NewGuid;
using qxtest::SubkeyNames;
using qxtest::WriteRaw;
using qxtest::WriteString;

class ComponentDiscovery : public qxtest::RegistrySandbox {
protected:
    // A category entry as registration writes it.
    void Enter(const std::string& category, const std::string& name) {
        // The entry is a subkey, and its name alone makes it a member; the enumeration never reads
        // the text stored in it.
        WriteString(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\" + category + "\\" + name, nullptr, "entry");
    }
    // Returns the names as the registry lists them, which need not be the order they were entered
    // in. Anything already in the category is returned too.
    std::vector<std::string> EnterMembers(const std::string& category, int n) {
        for (int i = 0; i < n; ++i) Enter(category, GuidText(NewGuid()));
        return Members(category);
    }
    // Names in the registry's own enumeration order.
    std::vector<std::string> Members(const std::string& category) {
        return SubkeyNames(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\" + category);
    }
};

// A CLSID array whose untouched elements are recognisable.
std::vector<CLSID> SentinelArray(size_t n) {
    std::vector<CLSID> array(n);
    memset(array.data(), 0xbd, n * sizeof(CLSID));
    return array;
}

// A single changed byte counts as written, so a partly written element is caught as well.
bool IsSentinel(const CLSID& id) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&id);
    for (size_t i = 0; i < sizeof id; ++i)
        if (bytes[i] != 0xbd) return false;
    return true;
}

TEST_F(ComponentDiscovery, UnreadableCategoryLeavesCountUntouched) {
    // With the category root and one real member in place, the failures below come from the
    // argument under test and not from an empty registry.
    Enter("CATEGORY_Effect", GuidText(NewGuid()));
    const std::string overlong(1100, 'c');
    struct Case {
        const char* what;
        const char* category;
    } cases[] = {
        {"no such category", "CATEGORY_None"},
        {"null category", nullptr},
        {"name overflowing the key path", overlong.c_str()},
    };
    // Both passes run for each case. The count is assigned only after the whole walk has
    // succeeded, so a failure must leave the caller's number, 0xdeadbeef or the capacity 2, as it
    // was.
    for (const Case& c : cases) {
        DWORD count = 0xdeadbeef;
        EXPECT_EQ(QXEnumComponents(c.category, nullptr, &count), QXINTRFC_NOT_FOUND) << c.what;
        EXPECT_EQ(count, 0xdeadbeefu) << c.what;
        auto array = SentinelArray(2);
        count = 2;
        EXPECT_EQ(QXEnumComponents(c.category, array.data(), &count), QXINTRFC_NOT_FOUND) << c.what;
        EXPECT_EQ(count, 2u) << c.what;
        EXPECT_TRUE(IsSentinel(array[0]) && IsSentinel(array[1])) << c.what;
    }
    // The category exists here, so the null count is the only reason left to fail.
    EXPECT_EQ(QXEnumComponents("CATEGORY_Effect", nullptr, nullptr), QXINTRFC_NOT_FOUND) << "null count variable";
}

TEST_F(ComponentDiscovery, EmptyCategoryHasNoMembers) {
    // The category key's own values are not members.
    WriteString(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\CATEGORY_Empty", "note", "x");
    // An existing category without subkeys is a success with count 0, unlike a missing one, which
    // fails and leaves the count alone.
    DWORD count = 0xdeadbeef;
    EXPECT_EQ(QXEnumComponents("CATEGORY_Empty", nullptr, &count), QXINTRFC_OK);
    EXPECT_EQ(count, 0u);
    auto array = SentinelArray(3);
    count = 3;
    EXPECT_EQ(QXEnumComponents("CATEGORY_Empty", array.data(), &count), QXINTRFC_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(IsSentinel(array[0]));
}

TEST_F(ComponentDiscovery, TwoPassesListEveryMemberInEnumerationOrder) {
    const auto members = EnterMembers("CATEGORY_Effect", 5);
    // A member of a neighbouring category; were it listed too, the count would be 6.
    Enter("CATEGORY_Other", GuidText(NewGuid()));

    DWORD count = 0xdeadbeef;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", nullptr, &count), QXINTRFC_OK);
    ASSERT_EQ(count, 5u);
    // The first pass's count serves as both the array's size and the capacity of the second pass,
    // the way a caller is meant to use the two.
    std::vector<CLSID> array(count);
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", array.data(), &count), QXINTRFC_OK);
    ASSERT_EQ(count, 5u);
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(GuidText(array[i]), members[i]) << "element " << i;
}

TEST_F(ComponentDiscovery, ArrayIsFilledUpToItsCapacityAndNoFurther) {
    const auto members = EnterMembers("CATEGORY_Effect", 5);
    // Capacity 0 with an array is not a size query: the walk stops at the first entry and reports
    // 0. The others cover a part of the five members, exactly all of them, and more room than
    // needed.
    for (DWORD capacity : {0u, 1u, 2u, 5u, 8u}) {
        // Nine elements are one more than the largest capacity, so a write just past the capacity
        // lands on a sentinel and not outside the vector.
        auto array = SentinelArray(9);
        DWORD count = capacity;
        ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", array.data(), &count), QXINTRFC_OK) << capacity;
        const DWORD expected = capacity < 5 ? capacity : 5;
        EXPECT_EQ(count, expected) << "capacity " << capacity;
        for (DWORD i = 0; i < expected; ++i)
            EXPECT_EQ(GuidText(array[i]), members[i]) << "capacity " << capacity << ", element " << i;
        for (DWORD i = expected; i < array.size(); ++i)
            EXPECT_TRUE(IsSentinel(array[i])) << "capacity " << capacity << ", element " << i << " was written";
    }
}

TEST_F(ComponentDiscovery, EntriesThatNameNoClassAreLeftOutOfBothPasses) {
    const std::string valid1 = GuidText(NewGuid()), valid2 = GuidText(NewGuid());
    Enter("CATEGORY_Effect", "A not a class");
    // This one has the right length, braces and only ASCII characters, so nothing but the GUID
    // conversion itself can refuse it. The other bad names here already fail on their length.
    Enter("CATEGORY_Effect", "{ZZZZZZZZ-ZZZZ-ZZZZ-ZZZZ-ZZZZZZZZZZZZ}");
    Enter("CATEGORY_Effect", valid1);
    Enter("CATEGORY_Effect", valid1.substr(1, 36));  // the digits without braces
    // A ProgID registered in every prefix: a conversion that looked names up would resolve it.
    Enter("CATEGORY_Effect", "ADODB.Connection");
    Enter("CATEGORY_Effect", valid2);

    DWORD count = 0xdeadbeef;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", nullptr, &count), QXINTRFC_OK);
    EXPECT_EQ(count, 2u);

    // Room for more than all six entries, so an entry wrongly taken would be stored and counted
    // instead of being hidden by the capacity.
    auto array = SentinelArray(7);
    count = 7;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", array.data(), &count), QXINTRFC_OK);
    ASSERT_EQ(count, 2u);
    std::vector<std::string> got = {GuidText(array[0]), GuidText(array[1])};
    std::vector<std::string> valid = {valid1, valid2};
    // Where the two identifiers fall in the enumeration depends on their random digits, so both
    // lists are sorted before they are compared.
    std::sort(got.begin(), got.end());
    std::sort(valid.begin(), valid.end());
    EXPECT_EQ(got, valid);
    EXPECT_TRUE(IsSentinel(array[2]));

    // A full array stops at the capacity even with skipped entries in between.
    array = SentinelArray(2);
    count = 1;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", array.data(), &count), QXINTRFC_OK);
    EXPECT_EQ(count, 1u);
    // Either one may be enumerated first; only a skipped name in its place would be wrong.
    EXPECT_TRUE(GuidText(array[0]) == valid1 || GuidText(array[0]) == valid2) << GuidText(array[0]);
    EXPECT_TRUE(IsSentinel(array[1]));
}

// Entries made with the native calls whose names the 8-bit enumeration spells
// as the class's own text: a NUL and more after it, a NUL first (spelt as the
// empty name), a full-width letter (spelt as the ASCII one). Each stands beside
// the real entry, so a listing that took it would list the class twice.
TEST_F(ComponentDiscovery, NamesThatOnlySpellLikeAClassAreNotMembers) {
    std::string text = GuidText(NewGuid());
    // Gives the first digit a known letter, so that the full-width A below has exactly this ASCII
    // counterpart. The identifier is converted after the change and so matches the entry.
    text[1] = 'A';
    const std::wstring wide(text.begin(), text.end());
    CLSID id;
    ASSERT_EQ(IIDFromString(wide.c_str(), &id), S_OK);
    std::wstring fullWidth = wide;
    fullWidth[1] = L'\xFF21';  // FULLWIDTH LATIN CAPITAL LETTER A
    // The two names with a NUL are 43 and 39 characters long and fail on the length. The
    // full-width one has 38 characters and both braces, so only the ASCII check keeps it out.
    const struct {
        const char* what;
        std::wstring name;
    } cases[] = {
        {"junk after a NUL", wide + std::wstring(1, L'\0') + L"junk"},
        {"a NUL first", std::wstring(1, L'\0') + wide},
        {"a full-width letter", fullWidth},
    };
    int round = 0;
    for (const auto& c : cases) {
        qxtest::NativeKeys native;
        // A category for each round, so an odd entry of one case cannot affect the count of the
        // next.
        const std::string category = "CATEGORY_Odd" + std::to_string(++round);
        Enter(category, text);
        ASSERT_TRUE(native.Key(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\" + category, c.name)) << c.what;
        // Without this check a native entry that was never made would also give the count of 1
        // expected below, and the test would prove nothing.
        ASSERT_EQ(Members(category).size(), 2u) << c.what << ": both entries are there";

        DWORD count = 0xdeadbeef;
        ASSERT_EQ(QXEnumComponents(category.c_str(), nullptr, &count), QXINTRFC_OK) << c.what;
        EXPECT_EQ(count, 1u) << c.what;
        auto array = SentinelArray(3);
        count = 3;
        ASSERT_EQ(QXEnumComponents(category.c_str(), array.data(), &count), QXINTRFC_OK) << c.what;
        EXPECT_EQ(count, 1u) << c.what;
        EXPECT_TRUE(IsEqualCLSID(array[0], id)) << c.what;
        EXPECT_TRUE(IsSentinel(array[1])) << c.what;
    }
}

class FriendlyName : public qxtest::RegistrySandbox {
protected:
    CLSID id_ = NewGuid();
    // Built from id_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string key_ = ComponentKey(GuidText(id_));
};

TEST_F(FriendlyName, SizeProtocolForTextStoredWithTerminator) {
    WriteString(HKEY_LOCAL_MACHINE, key_, nullptr, "0123456789");  // 11 bytes stored

    DWORD needed = 0xdeadbeef;
    EXPECT_EQ(QXGetComponentFriendlyName(id_, nullptr, 0, &needed), QXINTRFC_OK);
    // The size told is one more than the 11 bytes stored, yet a buffer of 11 is enough for text
    // that already ends in a NUL, as the next read shows.
    EXPECT_EQ(needed, 12u);

    char buffer[16];
    memset(buffer, 0xbd, sizeof buffer);
    needed = 0xdeadbeef;
    EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, 11, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(needed, 0xdeadbeefu) << "a successful read leaves the size as it was";
    for (size_t i = 11; i < sizeof buffer; ++i)
        EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xbd) << "byte " << i << " past the capacity";

    memset(buffer, 0xbd, sizeof buffer);
    // One byte short of the stored text. The size was still 0xdeadbeef before this call, so the 12
    // comes from the failure itself. What the first 10 bytes then hold is left open.
    EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, 10, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 12u);
    for (size_t i = 10; i < sizeof buffer; ++i)
        EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xbd) << "byte " << i << " past the capacity";
}

TEST_F(FriendlyName, MissingOrOtherTypeIsNotFound) {
    char buffer[64];
    DWORD needed = 0xdeadbeef;
    EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, sizeof buffer, &needed), QXINTRFC_NOT_FOUND) << "no key";
    EXPECT_EQ(QXGetComponentFriendlyName(id_, nullptr, 0, &needed), QXINTRFC_NOT_FOUND) << "no key, size only";

    // Creates the key with a named value only, so the lookup now gets past the missing key and
    // fails on the missing default value.
    WriteString(HKEY_LOCAL_MACHINE, key_, "File", "fx.dll");
    EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, sizeof buffer, &needed), QXINTRFC_NOT_FOUND) << "no default value";
    EXPECT_EQ(needed, 0xdeadbeefu);

    // Six characters and the NUL make 7 bytes, which the size query tells as 8. Reading the text
    // is refused because of the type, and that refusal leaves the size untouched.
    WriteRaw(HKEY_LOCAL_MACHINE, key_, nullptr, REG_EXPAND_SZ, "%Name%", 7);
    EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, sizeof buffer, &needed), QXINTRFC_NOT_FOUND);
    EXPECT_EQ(needed, 0xdeadbeefu);
    EXPECT_EQ(QXGetComponentFriendlyName(id_, nullptr, 0, &needed), QXINTRFC_OK) << "the size is told for any type";
    EXPECT_EQ(needed, 8u);
}

}  // namespace

namespace {

// Failures that Wine cannot be made to produce on demand, injected through the seam.
class DiscoveryFaults : public ComponentDiscovery {};

TEST_F(DiscoveryFaults, FailedCategoryReadReturnsNothingAndClosesTheKey) {
    EnterMembers("CATEGORY_Effect", 3);
    struct Case {
        const char* function;
        int nth;
        DWORD error;
    } cases[] = {
        {"RegOpenKeyExA", 1, ERROR_ACCESS_DENIED},
        {"RegOpenKeyExA", 1, ERROR_OUTOFMEMORY},
        {"RegQueryInfoKeyA", 1, ERROR_ACCESS_DENIED},
        {"RegEnumKeyExW", 1, ERROR_MORE_DATA},
        {"RegEnumKeyExW", 2, ERROR_NO_MORE_ITEMS},  // a member removed meanwhile
    };
    for (const Case& c : cases) {
        // A failure has to look the same to a caller that only counts and to one that fills an
        // array.
        for (bool withArray : {false, true}) {
            const std::string what = std::string(c.function) + " #" + std::to_string(c.nth) + " error " +
                                     std::to_string(c.error) + (withArray ? ", array" : ", count only");
            qxtest::FaultSeam seam;
            seam.FailNth(c.function, c.nth, c.error);
            auto array = SentinelArray(3);
            DWORD count = withArray ? 3 : 0xdeadbeef;
            EXPECT_EQ(QXEnumComponents("CATEGORY_Effect", withArray ? array.data() : nullptr, &count),
                      QXINTRFC_NOT_FOUND)
                << what;
            // Only the count is checked, not the array: when the second enumeration call fails,
            // the first element has already been stored.
            EXPECT_EQ(count, withArray ? 3u : 0xdeadbeefu) << what;
            // In all cases but the failed opens the key is already open when the error comes, so
            // each early return has to close it.
            EXPECT_EQ(seam.OpenKeys(), 0) << what;
        }
    }
}

TEST_F(DiscoveryFaults, FailedConversionLeavesTheEntryOut) {
    const auto members = EnterMembers("CATEGORY_Effect", 3);
    qxtest::FaultSeam seam;
    const DWORD kInvalidParameterStatus = 0xC000000D;
    // A failed conversion is treated like a name that is no class: the walk goes on and the call
    // succeeds. With the second of three refused, the third member moves up into element 1 and the
    // count is 2.
    seam.FailNth("RtlGUIDFromString", 2, kInvalidParameterStatus);
    auto array = SentinelArray(4);
    DWORD count = 4;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", array.data(), &count), QXINTRFC_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(GuidText(array[0]), members[0]);
    EXPECT_EQ(GuidText(array[1]), members[2]);
    EXPECT_TRUE(IsSentinel(array[2]));
}

class FriendlyNameFaults : public FriendlyName {};

TEST_F(FriendlyNameFaults, DeniedAccessIsToldApartAndNothingLeaks) {
    WriteString(HKEY_LOCAL_MACHINE, key_, nullptr, "Echo");
    // Denied access keeps its own result whichever of the two registry calls reports it, while
    // other errors become "not found". The failed text conversion has a result of its own because
    // it returns before the registry is read.
    struct Case {
        const char* function;
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"RtlStringFromGUID", static_cast<DWORD>(E_OUTOFMEMORY), QXINTRFC_CLSID_TO_TEXT_FAILED},
        {"RegOpenKeyExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"RegQueryValueExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"RegOpenKeyExA", ERROR_OUTOFMEMORY, QXINTRFC_NOT_FOUND},
        {"RegQueryValueExA", ERROR_INVALID_HANDLE, QXINTRFC_NOT_FOUND},
    };
    for (const Case& c : cases) {
        qxtest::FaultSeam seam;
        seam.FailNth(c.function, 1, c.error);
        char buffer[32];
        memset(buffer, 0xbd, sizeof buffer);
        DWORD needed = 0xdeadbeef;
        EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer, sizeof buffer, &needed), c.expected) << c.function;
        // The buffer is large enough in every case, so no failure here has a size to tell.
        EXPECT_EQ(needed, 0xdeadbeefu) << c.function;
        EXPECT_EQ(seam.OpenKeys(), 0) << c.function;
        EXPECT_EQ(seam.ComTexts(), 0) << c.function;
    }
}

}  // namespace
