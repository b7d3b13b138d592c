/*
 * Exercises the exported INI-file functions on files in a test folder, most of them written
 * through the same functions that are then read back. Variables for sizes start at a marker value
 * and buffers are often filled with 0xbd, so that a store the function should not have made
 * becomes visible. The tests of refused arguments compare the file's whole contents before and
 * after, because a result code alone would not show a write that had happened anyway.
 */
#include "QXServices.h"
#include "testing/ini_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qxtest::IniTestFolder;

// No size in these tests comes near this number, so a call that leaves `needed` alone can be told
// from one that stores a size, zero included.
const DWORD kUntouched = 0xdeadbeef;

class IniSettings : public IniTestFolder {};

TEST_F(IniSettings, ValueSizeProtocol) {
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Audio", "Device", "abc"), QXINTRFC_OK);

    DWORD needed = kUntouched;
    // The size query: three characters and the terminator make 4.
    ASSERT_EQ(QXGetIniFileStringValueData(File(), "Audio", "Device", nullptr, 0, &needed), QXINTRFC_OK);
    EXPECT_EQ(needed, 4u);

    char buffer[8];
    memset(buffer, 0xbd, sizeof buffer);
    needed = kUntouched;
    // A capacity of exactly 4 is enough. On success `needed` is not written, so a caller cannot
    // take the length from it.
    ASSERT_EQ(QXGetIniFileStringValueData(File(), "Audio", "Device", buffer, 4, &needed), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(needed, kUntouched);
    // The first byte beyond the stated capacity keeps its filler, although the array itself is
    // larger.
    EXPECT_EQ(static_cast<unsigned char>(buffer[4]), 0xbd);

    memset(buffer, 0xbd, sizeof buffer);
    // One byte short: the size is reported and nothing is copied, not even a shortened value.
    // `needed` still held the marker here, so the 4 comes from this call.
    EXPECT_EQ(QXGetIniFileStringValueData(File(), "Audio", "Device", buffer, 3, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xbd);
}

TEST_F(IniSettings, NothingFoundIsAnIniError) {
    // Storing an empty value succeeds, yet reading it gives the same error as a missing key; a
    // caller cannot tell the two apart.
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Audio", "Empty", ""), QXINTRFC_OK);
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Audio", "Device", "abc"), QXINTRFC_OK);
    // Kept in a variable because the table below stores only the pointer from c_str().
    const std::string missingFile = Path("missing.ini");
    struct Case {
        const char* label;
        const char* file;
        const char* section;
        const char* key;
    } cases[] = {
        {"empty value", File(), "Audio", "Empty"},
        {"missing key", File(), "Audio", "Absent"},
        {"missing section", File(), "Video", "Device"},
        {"missing file", missingFile.c_str(), "Audio", "Device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[16];
        DWORD needed = kUntouched;
        // Reading into a buffer and asking for the size fail alike, and neither stores a size.
        EXPECT_EQ(QXGetIniFileStringValueData(c.file, c.section, c.key, buffer, sizeof buffer, &needed),
                  QXINTRFC_INI_FILE_ERROR);
        EXPECT_EQ(QXGetIniFileStringValueData(c.file, c.section, c.key, nullptr, 0, &needed),
                  QXINTRFC_INI_FILE_ERROR);
        EXPECT_EQ(needed, kUntouched);
    }
}

// The read buffer starts at 1024 bytes and doubles up to 16384: a value that
// fills a buffer to its last character is read again with a larger one.
TEST_F(IniSettings, LongValuesComeBackWholeUpToTheLastAttempt) {
    // 1022 characters leave room in the first buffer of 1024. 1023 fill it to the last character,
    // which looks the same as a value cut short, so 2048 is tried. 5000 needs the fourth buffer,
    // 8192, and 16382 is the longest that the fifth, 16384, can show to be whole.
    for (size_t length : {1022u, 1023u, 5000u, 16382u}) {
        SCOPED_TRACE(length);
        const std::string value(length, 'v');
        ASSERT_EQ(QXSetIniFileStringValueData(File(), "Long", "Value", value.c_str()), QXINTRFC_OK);
        DWORD needed = kUntouched;
        ASSERT_EQ(QXGetIniFileStringValueData(File(), "Long", "Value", nullptr, 0, &needed), QXINTRFC_OK);
        EXPECT_EQ(needed, length + 1);
        std::string buffer(length + 1, '\xbd');
        ASSERT_EQ(QXGetIniFileStringValueData(File(), "Long", "Value", &buffer[0], length + 1, &needed), QXINTRFC_OK);
        // Comparing the whole string, terminator included, also catches a value that was cut short
        // or had filler left in it.
        EXPECT_EQ(buffer, value + '\0');
    }
    // One more character would need a sixth attempt.
    const std::string tooLong(16383, 'v');
    // The write has no such limit; only reading the value back fails, with an error instead of a
    // shortened text.
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Long", "Value", tooLong.c_str()), QXINTRFC_OK);
    DWORD needed = kUntouched;
    EXPECT_EQ(QXGetIniFileStringValueData(File(), "Long", "Value", nullptr, 0, &needed), QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(needed, kUntouched);
}

TEST_F(IniSettings, KeyNamesInListForm) {
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Keys", "a", "1"), QXINTRFC_OK);
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "Keys", "bc", "2"), QXINTRFC_OK);
    // Two names with their terminators, 2 + 3 bytes, and the null that ends the list: 6.
    const char expected[] = {'a', 0, 'b', 'c', 0, 0};

    DWORD needed = kUntouched;
    ASSERT_EQ(QXGetIniFileKeyNames(File(), "Keys", nullptr, 0, &needed), QXINTRFC_OK);
    EXPECT_EQ(needed, 6u);

    char buffer[8];
    memset(buffer, 0xbd, sizeof buffer);
    needed = kUntouched;
    // Five bytes would hold both names but not the closing null, so this is still too small.
    EXPECT_EQ(QXGetIniFileKeyNames(File(), "Keys", buffer, 5, &needed), QXINTRFC_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, 6u);

    needed = kUntouched;
    ASSERT_EQ(QXGetIniFileKeyNames(File(), "Keys", buffer, 6, &needed), QXINTRFC_OK);
    EXPECT_EQ(memcmp(buffer, expected, sizeof expected), 0);
    EXPECT_EQ(static_cast<unsigned char>(buffer[6]), 0xbd) << "exactly the list's bytes";
    EXPECT_EQ(needed, kUntouched);

    // A missing section is an error, not an empty list.
    EXPECT_EQ(QXGetIniFileKeyNames(File(), "NoSuchSection", nullptr, 0, &needed), QXINTRFC_INI_FILE_ERROR);
}

TEST_F(IniSettings, LongKeyListTakesMoreAttempts) {
    std::string text = "[Many]\r\n", expected;
    // Ten names of 4 characters, 90 of 5 and 400 of 6, each with a null, make 50 + 540 + 2800 =
    // 3390 bytes; the closing null makes 3391. That is too much for 2048 and fits in 4096.
    for (int i = 0; i < 500; ++i) {
        const std::string key = "key" + std::to_string(i);
        text += key + "=x\r\n";
        expected += key + '\0';
    }
    expected += '\0';
    ASSERT_GT(expected.size(), 2048u) << "needs a third buffer";
    WriteContents(text);

    DWORD needed = kUntouched;
    ASSERT_EQ(QXGetIniFileKeyNames(File(), "Many", nullptr, 0, &needed), QXINTRFC_OK);
    ASSERT_EQ(needed, expected.size());
    std::string buffer(needed, '\xbd');
    // `needed` may be null when a buffer is given.
    ASSERT_EQ(QXGetIniFileKeyNames(File(), "Many", &buffer[0], needed, nullptr), QXINTRFC_OK);
    EXPECT_EQ(buffer, expected);
}

TEST_F(IniSettings, DeleteKeyAndSection) {
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "S", "a", "1"), QXINTRFC_OK);
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "S", "b", "2"), QXINTRFC_OK);
    // A second section that must survive the deletion of the first.
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "T", "c", "3"), QXINTRFC_OK);

    ASSERT_EQ(QXDeleteIniFileKeyName(File(), "S", "a"), QXINTRFC_OK);
    char buffer[8];
    // Only the named key goes; its neighbour in the same section is read back next.
    EXPECT_EQ(QXGetIniFileStringValueData(File(), "S", "a", buffer, sizeof buffer, nullptr), QXINTRFC_INI_FILE_ERROR);
    ASSERT_EQ(QXGetIniFileStringValueData(File(), "S", "b", buffer, sizeof buffer, nullptr), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "2");

    ASSERT_EQ(QXDeleteIniFileSectionName(File(), "S"), QXINTRFC_OK);
    // Once the section is deleted, listing its keys fails as for one that never existed.
    EXPECT_EQ(QXGetIniFileKeyNames(File(), "S", buffer, sizeof buffer, nullptr), QXINTRFC_INI_FILE_ERROR);
    ASSERT_EQ(QXGetIniFileStringValueData(File(), "T", "c", buffer, sizeof buffer, nullptr), QXINTRFC_OK);
    EXPECT_STREQ(buffer, "3");
}

// Every required argument, null, is refused before any file is touched: a
// null key or value would otherwise delete instead of write.
TEST_F(IniSettings, NullArgumentsTouchNoFile) {
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "S", "k", "keep"), QXINTRFC_OK);
    const std::string before = Contents();
    const std::string untouched = Path("never.ini");
    // One file with contents and one that does not exist: a write that slipped through would
    // change the first or create the second.
    const char* files[] = {File(), untouched.c_str()};
    char buffer[16];
    DWORD needed = kUntouched;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(QXSetIniFileStringValueData(file, nullptr, "k", "v"), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXSetIniFileStringValueData(file, "S", nullptr, "v"), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXSetIniFileStringValueData(file, "S", "k", nullptr), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXGetIniFileStringValueData(file, nullptr, "k", buffer, sizeof buffer, &needed),
                  QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXGetIniFileStringValueData(file, "S", nullptr, buffer, sizeof buffer, &needed),
                  QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXGetIniFileKeyNames(file, nullptr, buffer, sizeof buffer, &needed), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXDeleteIniFileKeyName(file, nullptr, "k"), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXDeleteIniFileKeyName(file, "S", nullptr), QXINTRFC_INVALID_ARGUMENT);
        EXPECT_EQ(QXDeleteIniFileSectionName(file, nullptr), QXINTRFC_INVALID_ARGUMENT);
    }
    EXPECT_EQ(QXSetIniFileStringValueData(nullptr, "S", "k", "v"), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXGetIniFileStringValueData(nullptr, "S", "k", buffer, sizeof buffer, &needed),
              QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXGetIniFileKeyNames(nullptr, "S", buffer, sizeof buffer, &needed), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXDeleteIniFileKeyName(nullptr, "S", "k"), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXDeleteIniFileSectionName(nullptr, "S"), QXINTRFC_INVALID_ARGUMENT);

    // `needed` is not reset between the calls, so this one check covers all the refused reads
    // above.
    EXPECT_EQ(needed, kUntouched);
    EXPECT_EQ(Contents(), before);
    EXPECT_FALSE(Exists(untouched));
}

// A text that would end its line (and start a section or entry of its own),
// a key that holds the separator or would open a section or a comment, a
// section name that holds its closing bracket: refused, and the file is left
// as it was.
TEST_F(IniSettings, TextsTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(QXSetIniFileStringValueData(File(), "S", "k", "keep"), QXINTRFC_OK);
    const std::string before = Contents();
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"value with CR LF", "S", "k", "v\r\n[Injected]\r\nx=1"},
        {"value with LF", "S", "k", "v\n[Injected]"},
        {"value with CR", "S", "k", "v\r[Injected]"},
        {"key with CR LF", "S", "k\r\n[Injected]\r\nx", "1"},
        {"key with LF", "S", "k\n[Injected]\nx", "1"},
        {"key with =", "S", "a=b", "1"},
        {"key opening a section", "S", "[Injected]", "1"},
        {"key opening a comment", "S", ";k", "1"},
        {"section with CR LF", "S]\r\n[Injected", "k", "1"},
        {"section with LF", "S\n[Injected]", "k", "1"},
        {"section with ]", "a]b", "k", "1"},
    };
    // Every row is checked against the contents right after its own calls, so a failure is
    // reported under the row that caused it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QXSetIniFileStringValueData(File(), c.section, c.key, c.value), QXINTRFC_INVALID_ARGUMENT);
        // A name the file cannot hold is refused by the deletion too.
        const bool nameUnfit = std::strcmp(c.section, "S") != 0 || std::strcmp(c.key, "k") != 0;
        // The rows that are refused for their value alone name the existing entry "k" in "S".
        // Deleting that would succeed and change the file, so they are left out here.
        if (nameUnfit) {
            EXPECT_EQ(QXDeleteIniFileKeyName(File(), c.section, c.key), QXINTRFC_INVALID_ARGUMENT);
        }
        EXPECT_EQ(Contents(), before);
    }
    // The first two begin with the name of the existing section "S": a deletion that stopped
    // reading at the line end would remove it.
    for (const char* section : {"S\r\n[Injected]", "S\n", "a]b"})
        EXPECT_EQ(QXDeleteIniFileSectionName(File(), section), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(Contents(), before);
    char buffer[16];
    // Had any of the texts been written as given, a section of this name could now be in the file.
    EXPECT_EQ(QXGetIniFileKeyNames(File(), "Injected", buffer, sizeof buffer, nullptr), QXINTRFC_INI_FILE_ERROR);
}

// The neighbours of the refused texts are held, and read back from the file
// itself (a copy, so nothing cached of the written one answers).
TEST_F(IniSettings, TextsCloseToTheRefusedOnesReadBackFromTheFile) {
    // The same characters in places where they do no harm: "=" in a value or a section name, "["
    // and ";" inside a key but not at its start, "]" in a key, and a tab in a value.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "k", "a=b"},       {"S", "k2", "[x]"},      {"S", "k3", "a;b"},      {"S", "a[x]", "1"},
        {"S", "a;b", "2"},       {"S", "a]b", "3"},       {"[T", "k", "4"},        {"T=1", "k", "5"},
        {"U;", "k", "6"},        {"S", "k4", "tab\there"},
    };
    // All entries are written before any is read, so each must also leave the others readable, for
    // example "[x]" as a value must not open a section.
    for (const Case& c : cases)
        ASSERT_EQ(QXSetIniFileStringValueData(File(), c.section, c.key, c.value), QXINTRFC_OK) << c.key;
    const std::string copy = Path("copy.ini");
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, File());  // flushes what the platform holds
    ASSERT_TRUE(CopyFileA(File(), copy.c_str(), FALSE));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        char buffer[32];
        // Read under the copy's name, which no earlier call has used.
        ASSERT_EQ(QXGetIniFileStringValueData(copy.c_str(), c.section, c.key, buffer, sizeof buffer, nullptr),
                  QXINTRFC_OK);
        EXPECT_STREQ(buffer, c.value);
    }
}

TEST_F(IniSettings, FileNameTooLongForAPathIsRefused) {
    // The file name alone has MAX_PATH characters, so the full path is over the limit whatever the
    // folder is called.
    const std::string tooLong = Path(std::string(MAX_PATH, 'f'));
    char buffer[16];
    // Such a name is reported as a file error, unlike a null name, which is an invalid argument.
    EXPECT_EQ(QXSetIniFileStringValueData(tooLong.c_str(), "S", "k", "v"), QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(QXGetIniFileStringValueData(tooLong.c_str(), "S", "k", buffer, sizeof buffer, nullptr),
              QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(QXGetIniFileKeyNames(tooLong.c_str(), "S", buffer, sizeof buffer, nullptr), QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(QXDeleteIniFileKeyName(tooLong.c_str(), "S", "k"), QXINTRFC_INI_FILE_ERROR);
    EXPECT_EQ(QXDeleteIniFileSectionName(tooLong.c_str(), "S"), QXINTRFC_INI_FILE_ERROR);
    // No file may appear under a shortened name either.
    EXPECT_TRUE(FolderIsEmpty());
}

}  // namespace
