/*
 * Drives the exported registry functions against the registry the sandbox fixture provides, and
 * checks both the result code and what each call leaves behind. The qxtest helpers arrange and
 * inspect keys apart from the functions under test, so an error in a read cannot hide one in a
 * write. The read tests pin down when the size output is written and when it must stay untouched.
 * The remaining tests cover writing, deleting and copying, including what a failed call may leave
 * in the registry.
 */
#include "QXServices.h"
#include "common/unique_handle.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qxtest::KeyExists;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::SubkeyNames;
using qxtest::ValueCount;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

// Adds nothing to the sandbox; it only gives these tests a suite name of their own.
class RegistryFunctions : public qxtest::RegistrySandbox {};

// Covers the three outcomes of a string read: a size query, a value that just fits, and a buffer
// one byte short.
TEST_F(RegistryFunctions, StringReadSizeProtocol) {
    WriteString(HKEY_LOCAL_MACHINE, "A\\B", "v", "abc");  // 4 bytes with the terminator

    // A marker no real size here would match, so an output left alone can be told from one that
    // was written.
    DWORD needed = 0xdeadbeef;
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A\\B", "v", nullptr, 0, &needed), QXINTRFC_OK);
    EXPECT_EQ(needed, 5u) << "stored byte count plus one";

    char buffer[16];
    // A non-zero fill makes sure that the terminator found below was put there by the call.
    memset(buffer, 0xbd, sizeof buffer);
    needed = 0xdeadbeef;
    // Capacity 4 equals the stored 4 bytes, so the read succeeds. A successful read into a buffer
    // reports no size, and the marker stays.
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A\\B", "v", buffer, 4, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(needed, 0xdeadbeefu);

    // One byte short: the worker gets a stored size of 4 with ERROR_MORE_DATA and reports 4 + 1 =
    // 5, the same answer as the size query.
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A\\B", "v", buffer, 3, &needed),
              QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 5u);
}

TEST_F(RegistryFunctions, StringReadOfOtherTypeOrMissingValue) {
    WriteDword(HKEY_LOCAL_MACHINE, "A", "d", 7);
    char buffer[16];
    DWORD needed = 0xdeadbeef;
    // The worker answers ERROR_BADDB for a type other than REG_SZ. The result table has no row for
    // it, so it becomes the general registry error.
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A", "d", buffer, sizeof buffer, &needed),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(needed, 0xdeadbeefu);
    // Without a buffer the type is not looked at.
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A", "d", nullptr, 0, &needed), QXINTRFC_OK);
    // A DWORD is 4 stored bytes, and the query adds one whatever the type.
    EXPECT_EQ(needed, 5u);

    needed = 0xdeadbeef;
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A", "missing", buffer, sizeof buffer, &needed),
              QXINTRFC_REGISTRY_ERROR);
    // A size query still has to open the key, so it fails here and reports nothing.
    EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "NoSuchKey", "v", nullptr, 0, &needed),
              QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(needed, 0xdeadbeefu);
}

// The 8-bit open refuses a path of more than 260 characters with ERROR_MORE_DATA;
// that is a key that cannot be opened, not a buffer that is too small.
TEST_F(RegistryFunctions, StringReadOfAKeyTheOpenRefusesGivesNoSize) {
    // Each segment adds 23 characters to the first 4, so the loop ends after 13 of them at 303.
    // Every single name stays short; only the whole path is over the limit.
    std::string path = "Long";
    while (path.size() <= 300) path += "\\segment-of-a-deep-path";
    // The key exists: the wide calls reach it, the 8-bit ones do not.
    const std::wstring widePath(path.begin(), path.end());
    {
        // The inner scope closes this handle before the reads begin.
        qx::UniqueHKey created;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  created.put(), nullptr),
                  ERROR_SUCCESS);
        const char text[] = "abc";
        // Written through the open handle, so the 8-bit call never sees the long path.
        ASSERT_EQ(RegSetValueExA(created.get(), "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
                  ERROR_SUCCESS);
    }

    char buffer[16];
    // Both forms of the call are tried because both could mistake the open's ERROR_MORE_DATA for
    // an answer about the buffer.
    for (char* target : {buffer, static_cast<char*>(nullptr)}) {
        DWORD needed = 0xdeadbeef;
        EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, path.c_str(), "v", target, target ? sizeof buffer : 0,
                                               &needed),
                  QXINTRFC_REGISTRY_ERROR)
            << (target ? "with a buffer" : "size query");
        EXPECT_EQ(needed, 0xdeadbeefu);
        // The result must be the same when the caller passes no place for the size.
        EXPECT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, path.c_str(), "v", target, target ? sizeof buffer : 0,
                                               nullptr),
                  QXINTRFC_REGISTRY_ERROR);
    }
}

TEST_F(RegistryFunctions, UnterminatedTextGetsTerminatorWhenThereIsRoom) {
    // Stores three bytes with no terminator. The read must then write one at buffer[3], over the
    // 0xbd fill.
    WriteRaw(HKEY_LOCAL_MACHINE, "A", "raw", REG_SZ, "xyz", 3);
    char buffer[8];
    memset(buffer, 0xbd, sizeof buffer);
    ASSERT_EQ(QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "A", "raw", buffer, sizeof buffer, nullptr),
              QXINTRFC_OK);
    EXPECT_STREQ(buffer, "xyz");
}

TEST_F(RegistryFunctions, SetStringCreatesWholePathAndStoresTerminator) {
    ASSERT_EQ(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "X\\Y\\Z", "name", "hello"), QXINTRFC_OK);
    auto raw = ReadRaw(HKEY_LOCAL_MACHINE, "X\\Y\\Z", "name");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
    // Five letters and the terminator.
    EXPECT_EQ(raw->bytes.size(), 6u);

    // A null name addresses the key's default value. The key exists by now, so this also shows
    // that writing to an existing key works.
    ASSERT_EQ(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "X\\Y\\Z", nullptr, "default"), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "X\\Y\\Z", nullptr), "default");
}

// The text is checked before the key is created; in the other order a refused call would leave an
// empty key behind.
TEST_F(RegistryFunctions, SetNullTextCreatesNothing) {
    EXPECT_EQ(QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Never", "v", nullptr), QXINTRFC_REGISTRY_ERROR);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Never"));
}

TEST_F(RegistryFunctions, AddKeyAndDeleteValue) {
    ASSERT_EQ(QXAddRegistryKey(HKEY_CURRENT_USER, "K1\\K2"), QXINTRFC_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "K1\\K2"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "K1")) << "the roots are kept apart";

    WriteString(HKEY_CURRENT_USER, "K1", "gone", "x");
    EXPECT_EQ(QXDeleteRegistryValueName(HKEY_CURRENT_USER, "K1", "gone"), QXINTRFC_OK);
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, "K1", "gone"));
    // Deleting a value twice is an error, not a silent success.
    EXPECT_EQ(QXDeleteRegistryValueName(HKEY_CURRENT_USER, "K1", "gone"), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXDeleteRegistryValueName(HKEY_CURRENT_USER, "NoKey", "gone"), QXINTRFC_REGISTRY_ERROR);
}

// The platform's plain delete refuses a key that still has subkeys, so success here means the
// levels were removed from the bottom up. The sibling "Keep" shows that the deletion stays below
// the named key.
TEST_F(RegistryFunctions, DeleteKeyRemovesWholeSubtree) {
    WriteString(HKEY_LOCAL_MACHINE, "T\\L1\\L2\\L3", "deep", "x");
    WriteString(HKEY_LOCAL_MACHINE, "T\\L1\\Side", "v", "y");
    WriteString(HKEY_LOCAL_MACHINE, "T\\Keep", "v", "z");
    ASSERT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "T\\L1"), QXINTRFC_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "T\\L1"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "T\\Keep"));

    EXPECT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, "T\\L1"), QXINTRFC_REGISTRY_ERROR) << "already gone";
}

// To the registry an empty path means the root itself, so accepting one would put the entire root
// up for deletion.
TEST_F(RegistryFunctions, DeleteKeyRefusesEmptyOrNullPath) {
    WriteString(HKEY_LOCAL_MACHINE, "T", "v", "x");
    EXPECT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, ""), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, nullptr), QXINTRFC_REGISTRY_ERROR);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "T"));
}

TEST_F(RegistryFunctions, CopyMergesTreeWithTypes) {
    // The zero in the middle would cut the data to three bytes if the copy treated it as text.
    const BYTE blob[] = {1, 2, 3, 0, 5};
    WriteString(HKEY_LOCAL_MACHINE, "Src", "s", "text");
    WriteDword(HKEY_LOCAL_MACHINE, "Src", "d", 42);
    WriteRaw(HKEY_LOCAL_MACHINE, "Src", "b", REG_BINARY, blob, sizeof blob);
    WriteString(HKEY_LOCAL_MACHINE, "Src\\Sub1\\Deeper", "x", "1");
    // REG_EXPAND_SZ has no QXVALUETYPE of its own. A copy that went through that mapping would
    // turn it into REG_NONE, so this value shows that the registry type is carried over directly.
    WriteRaw(HKEY_LOCAL_MACHINE, "Src\\Sub2", nullptr, REG_EXPAND_SZ, "%P%", 4);
    WriteString(HKEY_CURRENT_USER, "Dst", "other", "stays");
    // Has the same name as a source value and must be overwritten, while "other" has no
    // counterpart and must survive.
    WriteString(HKEY_CURRENT_USER, "Dst", "s", "replaced");

    ASSERT_EQ(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "Src", "Dst"), QXINTRFC_OK);

    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Dst", "other"), "stays");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Dst", "s"), "text");
    EXPECT_EQ(qxtest::ReadDword(HKEY_CURRENT_USER, "Dst", "d"), 42u);
    auto b = ReadRaw(HKEY_CURRENT_USER, "Dst", "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(b->bytes, std::vector<BYTE>(blob, blob + sizeof blob));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Dst\\Sub1\\Deeper", "x"), "1");
    auto expand = ReadRaw(HKEY_CURRENT_USER, "Dst\\Sub2", nullptr);
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->type, static_cast<DWORD>(REG_EXPAND_SZ));
    // Three values from the source ("s", "d", "b") and the destination's own "other".
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, "Dst"), 4);
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER, "Dst").size(), 2u);
    // The source is left as it was.
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, "Src"), 3);
}

// The destination is made even when the source cannot be opened, so its existence does not prove
// that a copy succeeded.
TEST_F(RegistryFunctions, CopyFromMissingSourceLeavesEmptyDestination) {
    EXPECT_EQ(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Missing", "Made"), QXINTRFC_REGISTRY_ERROR);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Made"));
    EXPECT_EQ(ValueCount(HKEY_LOCAL_MACHINE, "Made"), 0);
}

}  // namespace
