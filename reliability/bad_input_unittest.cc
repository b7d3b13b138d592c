// Bad input to the exported functions: missing pointers, empty and overlong
// texts, capacities of 0 and 1, and registry contents of unexpected types and
// sizes. Each gives a defined result, writes nothing it should not, and
// stays within the caller's buffers (sentinel bytes beyond the capacity,
// size variables preset to 0xdeadbeef).
#include "EffectManager.h"
#include "common/unique_handle.h"
#include "testing/effect_test_host.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qxtest::CategoryEntry;
using qxtest::GuidText;
using qxtest::kCategoryRoot;
using qxtest::kEffectCategory;
using qxtest::KeyExists;
using qxtest::NewGuid;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::SubkeyNames;
using qxtest::ValueCount;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

// Preset into size, type and elapsed-time variables before a call. A value other than this
// afterwards proves that the call wrote the variable, and finding it unchanged proves that the
// call left it alone, which a preset of 0 could not show where 0 is a plausible result.
const DWORD kSentinel = 0xdeadbeef;
// Differs from the zero terminator and from every byte of the texts and blobs stored for the
// GuardedBuffer tests, so a stray write of that content shows up. Content that contains 0xbd would
// pass UntouchedFrom unseen.
const char kFill = '\xbd';
const char kComponentModule[] = "qx_test_component.dll";

// A caller's buffer of `capacity` bytes with guard bytes behind it, all
// filled with a sentinel.
class GuardedBuffer {
public:
    // With capacity 0 the vector still holds 16 guard bytes, so data() is a real pointer. The
    // tests depend on that: a null buffer asks for the size, while a non-null buffer of capacity 0
    // counts as one that is too small.
    explicit GuardedBuffer(std::size_t capacity) : capacity_(capacity), bytes_(capacity + 16, kFill) {}
    char* data() { return bytes_.data(); }
    DWORD capacity() const { return static_cast<DWORD>(capacity_); }
    std::string text(std::size_t length) const { return std::string(bytes_.data(), length); }
    // No byte from `offset` to the end of the guard was written.
    bool UntouchedFrom(std::size_t offset) const {
        // The scan runs through the guard as well, so an offset equal to the capacity checks the
        // guard alone and an offset of 0 demands that nothing was written at all. For capacity 3
        // that means bytes 3 to 18 or bytes 0 to 18.
        for (std::size_t i = offset; i < bytes_.size(); ++i)
            if (bytes_[i] != kFill) return false;
        return true;
    }

private:
    std::size_t capacity_;
    std::vector<char> bytes_;
};

// The record is zeroed first and the copy stops one byte short of the field, so the name is
// terminated whatever its length; a longer name is cut. An empty name gives a record of zeros,
// which TypedReadsIntoSmallBuffers uses to reach the "Default Client" settings.
QXCLIENTID Client(const char* name) {
    QXCLIENTID client = {};
    strncpy(client.clientName, name, sizeof client.clientName - 1);
    return client;
}

// Adds to the effect host a private INI path, two fresh identifiers and helpers for the registry's
// state. GoogleTest builds a new fixture object for each test, so the identifiers and the path
// made from them are not shared between tests.
class BadInput : public qxtest::EffectTestHost {
protected:
    void SetUp() override {
        EffectTestHost::SetUp();
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        // The process number and the identifier keep test processes that run side by side from
        // sharing a file. Nothing creates the file here, so a test can also check that it is still
        // absent.
        ini_ = std::string(temp) + "qxbadinput-" + std::to_string(GetCurrentProcessId()) + "-" + GuidText(id_) + ".ini";
    }
    void TearDown() override {
        // The result is ignored because most tests never create the file. The deletion comes
        // before the base class's TearDown, while the fixture is still whole.
        DeleteFileA(ini_.c_str());
        EffectTestHost::TearDown();
    }

    std::string Component(const GUID& id) const { return qxtest::ComponentKey(GuidText(id)); }
    std::string MapPath() const { return Component(id_) + "\\Object ID Map"; }
    // Nothing at all under either hive.
    bool RegistryIsEmpty() const {
        // Looking at the first level is enough: a key made at any depth needs a first-level key
        // above it. Values are counted too, because a write with an empty path would land on the
        // hive's top key and leave no subkey behind.
        return SubkeyNames(HKEY_LOCAL_MACHINE, "").empty() && SubkeyNames(HKEY_CURRENT_USER, "").empty() &&
               ValueCount(HKEY_LOCAL_MACHINE, "") == 0 && ValueCount(HKEY_CURRENT_USER, "") == 0;
    }
    void ClearRegistry() {
        // With a null subkey RegDeleteTreeA empties the key but keeps the key itself, so the
        // scratch keys that stand for the two hives stay open and usable for the rest of the test.
        RegDeleteTreeA(machineScratch(), nullptr);
        RegDeleteTreeA(userScratch(), nullptr);
    }

    const GUID id_ = NewGuid();
    const GUID object_ = NewGuid();
    // The test program's own handle is a valid module. A registration that passes it is therefore
    // refused for the argument its case is about, not for the module.
    const HMODULE self_ = GetModuleHandleA(nullptr);
    std::string ini_;
};

// Every function that hands a text to a caller's buffer, at the capacities
// around its size. `reported` is what the size variable receives, `fits` the
// smallest capacity that succeeds; functions that promise it write nothing
// into a buffer that is too small.
TEST_F(BadInput, TextOutputsStayWithinTheCallersCapacity) {
    // Arranges one known text for each reader in the table. The INI section gets two keys so that
    // the list of key names has more than one entry to separate.
    WriteString(HKEY_LOCAL_MACHINE, "Texts", "v", "abc");
    WriteString(HKEY_LOCAL_MACHINE, Component(id_), nullptr, "Echo");
    WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset", REG_BINARY, &object_, sizeof object_);
    WritePrivateProfileStringA("S", "a", "abc", ini_.c_str());
    WritePrivateProfileStringA("S", "bc", "x", ini_.c_str());
    const std::string componentKey = Component(id_);
    // No key of this path is arranged. The query for it composes a name from the identifiers and
    // the client, so it succeeds whether or not the key exists.
    const std::string settingsKey = componentKey + "\\Object\\" + GuidText(object_) + "\\User Settings\\Mixer";
    const QXCLIENTID mixer = Client("Mixer");

    using Call = std::function<QXINTRFCRESULT(char*, DWORD, DWORD*)>;
    // Binds the arguments that differ between functions, leaving buffer, capacity and size
    // variable, so that one loop can put all of them through the same steps. In each row `text` is
    // exactly `fits` bytes long, which the comparison at the end of the loop needs.
    struct Case {
        const char* what;
        Call call;
        std::string text;  // with its terminator(s)
        DWORD reported;
        DWORD fits;
        bool nothingWrittenWhenSmall;
    } cases[] = {
        {"component key name",
         [&](char* b, DWORD c, DWORD* n) { return QXQueryRegistrySubKeyNameForComponent(id_, b, c, n); },
         componentKey + '\0', DWORD(componentKey.size() + 1), DWORD(componentKey.size() + 1), true},
        {"object settings key name",
         [&](char* b, DWORD c, DWORD* n) {
             return QXQueryRegistrySubKeyNameForObjectSettings(id_, object_, mixer, FALSE, b, c, n);
         },
         settingsKey + '\0', DWORD(settingsKey.size() + 1), DWORD(settingsKey.size() + 1), true},
        // Registry text reads report the stored bytes plus one.
        {"registry text",
         [&](char* b, DWORD c, DWORD* n) {
             // "abc" is stored as 4 bytes with its terminator, so the size reported is 5 although
             // a buffer of 4 already succeeds. The friendly name behaves alike: "Echo" takes 5
             // bytes and reports 6. A caller that allocates the reported size has one byte to
             // spare.
             return QXGetRegistryStringValueData(HKEY_LOCAL_MACHINE, "Texts", "v", b, c, n);
         },
         std::string("abc", 4), 5, 4, false},
        {"friendly name", [&](char* b, DWORD c, DWORD* n) { return QXGetComponentFriendlyName(id_, b, c, n); },
         std::string("Echo", 5), 6, 5, false},
        {"object name", [&](char* b, DWORD c, DWORD* n) { return QXGetObjectKey(id_, object_, b, c, n); },
         std::string("Preset", 7), 7, 7, true},
        {"INI value",
         [&](char* b, DWORD c, DWORD* n) { return QXGetIniFileStringValueData(ini_.c_str(), "S", "a", b, c, n); },
         std::string("abc", 4), 4, 4, true},
        {"INI key names",
         [&](char* b, DWORD c, DWORD* n) { return QXGetIniFileKeyNames(ini_.c_str(), "S", b, c, n); },
         std::string("a\0bc\0", 6), 6, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // First the size query: a null buffer with capacity 0 is a success, not a buffer that is
        // too small, and it is also accepted when there is no size variable to fill.
        DWORD needed = kSentinel;
        EXPECT_EQ(c.call(nullptr, 0, &needed), QXINTRFC_OK) << "a null buffer asks for the size";
        EXPECT_EQ(needed, c.reported);
        EXPECT_EQ(c.call(nullptr, 0, nullptr), QXINTRFC_OK);

        // The edges below success. For the INI value, which fits in 4 bytes, the capacities are 0,
        // 1 and 3; the last fails by just the terminator.
        for (DWORD capacity : {0ul, 1ul, c.fits - 1}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            GuardedBuffer buffer(capacity);
            needed = kSentinel;
            EXPECT_EQ(c.call(buffer.data(), capacity, &needed), QXINTRFC_BUFFER_TOO_SMALL);
            EXPECT_EQ(needed, c.reported);
            // Functions that promise to write nothing are checked from byte 0. The registry text
            // and the friendly name may leave a partial text within the capacity, so for them the
            // check begins at the first byte behind it.
            EXPECT_TRUE(buffer.UntouchedFrom(c.nothingWrittenWhenSmall ? 0 : capacity));
            EXPECT_EQ(c.call(buffer.data(), capacity, nullptr), QXINTRFC_BUFFER_TOO_SMALL)
                << "without a size variable";
        }
        GuardedBuffer buffer(c.fits);
        needed = kSentinel;
        EXPECT_EQ(c.call(buffer.data(), c.fits, &needed), QXINTRFC_OK);
        // The size variable is written for a size query or a buffer that is too small, not on
        // success. A caller must not read the length of the text from it after QXINTRFC_OK.
        EXPECT_EQ(needed, kSentinel) << "a text that fits leaves the size variable alone";
        // Compares `fits` bytes, terminators included. For the key names that is "a", NUL, "bc",
        // NUL and the closing NUL, 6 bytes, so a missing end of list would be noticed.
        EXPECT_EQ(buffer.text(c.fits), c.text);
        EXPECT_TRUE(buffer.UntouchedFrom(c.fits));
    }
}

// The class identifier text is cut to the capacity, its terminator only
// written when it fits; there is no size variable.
TEST_F(BadInput, ClassIdTextIsCutToTheCapacity) {
    // The text is 38 characters, braces included, and 39 bytes with its terminator. Capacity 39
    // holds it whole, 38 holds all characters without a terminator, 1 holds just the opening brace
    // and 0 holds nothing. The result is QXINTRFC_OK each time, so the caller has to know whether
    // its buffer was large enough.
    const std::string text = GuidText(id_);
    for (DWORD capacity : {39ul, 38ul, 1ul, 0ul}) {
        SCOPED_TRACE(capacity);
        GuardedBuffer buffer(capacity);
        EXPECT_EQ(QXConvertCLSIDToString(id_, buffer.data(), capacity), QXINTRFC_OK);
        const std::size_t written = std::min<std::size_t>(capacity, 39);
        EXPECT_EQ(buffer.text(written), (text + '\0').substr(0, written));
        EXPECT_TRUE(buffer.UntouchedFrom(written));
    }
    EXPECT_EQ(QXConvertCLSIDToString(id_, nullptr, 39), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXConvertCLSIDToString(id_, nullptr, 0), QXINTRFC_OK) << "nothing asked, nothing written";
}

// A value read into a buffer too small for it: the size variable learns the
// stored byte count, the type variable is left alone, nothing is written
// beyond the capacity.
TEST_F(BadInput, TypedReadsIntoSmallBuffers) {
    // Each byte has its own value, so a read that is shifted or repeats a part fails the
    // comparison at the end, which a block of equal bytes would let through.
    const BYTE bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    WriteRaw(HKEY_LOCAL_MACHINE, Component(id_), "blob", REG_BINARY, bytes, sizeof bytes);
    // The settings of a client with an empty name lie under "Default Client". The record below has
    // an empty name, so the read through it has to arrive at this key.
    const std::string settings = Component(id_) + "\\Object\\" + GuidText(object_) + "\\User Settings\\Default Client";
    WriteRaw(HKEY_CURRENT_USER, settings, "blob", REG_BINARY, bytes, sizeof bytes);
    const QXCLIENTID anyone = Client("");
    using Read = std::function<QXINTRFCRESULT(QXVALUETYPE*, void*, DWORD, DWORD*)>;
    // Gives the component read and the object read one signature, so that both are held to the
    // same rules for small buffers, optional outputs and size queries.
    const Read reads[] = {
        [&](QXVALUETYPE* t, void* b, DWORD c, DWORD* s) {
            return QXRetrieveComponentPropertyValue(id_, "blob", t, b, c, s);
        },
        [&](QXVALUETYPE* t, void* b, DWORD c, DWORD* s) {
            return QXRetrieveObjectPropertyValue(id_, object_, anyone, TRUE, FALSE, "blob", t, b, c, s);
        },
    };
    for (const Read& read : reads) {
        for (DWORD capacity : {0ul, 1ul, 19ul}) {
            SCOPED_TRACE(capacity);
            GuardedBuffer buffer(capacity);
            QXVALUETYPE type = static_cast<QXVALUETYPE>(kSentinel);
            DWORD size = kSentinel;
            // Too little room is QXINTRFC_REGISTRY_ERROR here, not QXINTRFC_BUFFER_TOO_SMALL as
            // for the text functions. A caller recognises the case by the size variable, which
            // then holds 20, more than the capacity it passed.
            EXPECT_EQ(read(&type, buffer.data(), capacity, &size), QXINTRFC_REGISTRY_ERROR);
            EXPECT_EQ(size, sizeof bytes);
            EXPECT_EQ(static_cast<DWORD>(type), kSentinel);
            EXPECT_TRUE(buffer.UntouchedFrom(capacity));
            EXPECT_EQ(read(nullptr, buffer.data(), capacity, nullptr), QXINTRFC_REGISTRY_ERROR);
        }
        // Every output is optional.
        GuardedBuffer buffer(sizeof bytes);
        EXPECT_EQ(read(nullptr, buffer.data(), sizeof bytes, nullptr), QXINTRFC_OK);
        EXPECT_EQ(std::memcmp(buffer.data(), bytes, sizeof bytes), 0);
        // A null buffer succeeds although the value has 20 bytes, whereas a non-null buffer of
        // capacity 0 failed above. With no outputs at all the call still tells whether the value
        // can be read.
        EXPECT_EQ(read(nullptr, nullptr, 0, nullptr), QXINTRFC_OK);
    }
}

// A required argument that is missing is refused, and nothing is written.
TEST_F(BadInput, MissingRequiredArgumentsAreRefusedAndWriteNothing) {
    // The registry is left empty on purpose: any key or value that a refused call made would then
    // show in RegistryIsEmpty, wherever under the two hives it was put.
    const DWORD value = 1;
    const QXCLIENTID mixer = Client("Mixer");
    CLSID members[2];
    DWORD count = kSentinel;
    struct Case {
        const char* what;
        // Returns int rather than QXINTRFCRESULT because the timing function, which reports
        // failure as 0, shares the table with the functions that return result codes.
        std::function<int()> call;
        int expected;
    } cases[] = {
        {"class text without a buffer", [&] { return QXConvertCLSIDToString(id_, nullptr, 39); },
         QXINTRFC_INVALID_ARGUMENT},
        {"text write without a text",
         [&] { return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "K", "v", nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"read without a root",
         [&] {
             char text[8];
             return QXGetRegistryStringValueData(nullptr, "K", "v", text, sizeof text, &count);
         },
         QXINTRFC_REGISTRY_ERROR},
        {"write without a root", [&] { return QXSetRegistryStringValueData(nullptr, "K", "v", "x"); },
         QXINTRFC_REGISTRY_ERROR},
        {"key deletion without a path", [&] { return QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"copy without a source root",
         [&] { return QXCopyRegistryKey(nullptr, HKEY_CURRENT_USER, "K", nullptr); }, QXINTRFC_REGISTRY_ERROR},
        {"registration without a module",
         [&] { return QXRegisterServer(nullptr, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr); },
         QXINTRFC_INVALID_ARGUMENT},
        {"registration with a handle that is no module",
         [&] {
             // Not null, so a test for a missing handle alone would let it pass. The registration
             // has to find out that no module belongs to it, and to do so before it writes a key.
             return QXRegisterServerEx(reinterpret_cast<HMODULE>(0x1230), id_, "Echo", "CATEGORY_Effect", nullptr,
                                       nullptr, 1);
         },
         QXINTRFC_INVALID_ARGUMENT},
        {"registration without a friendly name",
         [&] { return QXRegisterServer(self_, id_, nullptr, "CATEGORY_Effect", nullptr, nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"counted registration without a friendly name",
         [&] { return QXRegisterServerEx(self_, id_, nullptr, nullptr, nullptr, nullptr, 1); },
         QXINTRFC_REGISTRY_ERROR},
        {"enumeration without a category", [&] { return QXEnumComponents(nullptr, members, &count); },
         QXINTRFC_NOT_FOUND},
        {"enumeration without a count", [&] { return QXEnumComponents("CATEGORY_Effect", members, nullptr); },
         QXINTRFC_NOT_FOUND},
        {"instance without an out-pointer",
         [&] { return QXCreateInstance(id_, nullptr, 0, IID_IUnknown, nullptr); }, QXINTRFC_INVALID_ARGUMENT},
        {"component property without its bytes",
         [&] { return QXSaveComponentPropertyValue(id_, "p", QXVALUETYPE_DWORD, nullptr, sizeof value); },
         QXINTRFC_REGISTRY_ERROR},
        {"object property without its bytes",
         [&] {
             return QXSaveObjectPropertyValue(id_, object_, mixer, TRUE, "p", QXVALUETYPE_DWORD, nullptr,
                                              sizeof value);
         },
         QXINTRFC_REGISTRY_ERROR},
        {"identifier without a place for it", [&] { return QXGenerateObjectID(id_, "Preset", nullptr, FALSE); },
         QXINTRFC_REGISTRY_ERROR},
        {"INI value without a file", [&] { return QXSetIniFileStringValueData(nullptr, "S", "k", "v"); },
         QXINTRFC_INVALID_ARGUMENT},
        {"timing without a frequency",
         [&] {
             LARGE_INTEGER start;
             return QXMeasureTiming(1, nullptr, &start, nullptr, nullptr, nullptr);
         },
         0},
        {"timing stop without a start count",
         [&] {
             LARGE_INTEGER frequency = {};
             frequency.QuadPart = 1000;
             unsigned long elapsed = kSentinel;
             int result = QXMeasureTiming(0, &frequency, nullptr, &elapsed, nullptr, nullptr);
             // Folds two checks into the one number the table compares: if the failing call wrote
             // the elapsed time, the lambda returns -1, which differs from the expected 0 and
             // fails the case.
             return elapsed == kSentinel ? result : -1;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The enumeration and read cases write through this one variable by reference, so it is
        // preset again for each case; otherwise a write in one case would be blamed on those after
        // it.
        count = kSentinel;
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(count, kSentinel) << "the count is not written";
        EXPECT_TRUE(RegistryIsEmpty());
        EXPECT_EQ(GetFileAttributesA(ini_.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// Empty texts where a name is needed.
TEST_F(BadInput, EmptyNamesAreRefusedWhereANameIsNeeded) {
    // A real entry that has to survive the calls below. An empty category or an empty key path,
    // joined as it stands, would name the category root or the top of the hive, and a deletion
    // there would take this entry along.
    WriteString(HKEY_LOCAL_MACHINE, CategoryEntry(kEffectCategory, GuidText(id_)), nullptr, "Echo");
    // A category-like key right below "Category": an empty category name must not reach it.
    WriteString(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\" + GuidText(object_), nullptr, "stray");
    CLSID members[4];
    // On entry the count is the capacity of the array. It has to come back as 4, not 0, because a
    // failed enumeration leaves it alone; the size query with a null array is then checked the
    // same way against the sentinel.
    DWORD count = 4;
    EXPECT_EQ(QXEnumComponents("", members, &count), QXINTRFC_NOT_FOUND);
    EXPECT_EQ(count, 4u);
    count = kSentinel;
    EXPECT_EQ(QXEnumComponents("", nullptr, &count), QXINTRFC_NOT_FOUND);
    EXPECT_EQ(count, kSentinel);

    EXPECT_EQ(QXRegisterServer(self_, id_, "Echo", "", nullptr, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXUnregisterServer(id_, "", nullptr, nullptr), QXINTRFC_INVALID_ARGUMENT);
    // An empty path names the root key itself, so carrying it out would empty the hive. The check
    // on the next line shows that the entry arranged above is still there.
    EXPECT_EQ(QXDeleteRegistryKey(HKEY_LOCAL_MACHINE, ""), QXINTRFC_REGISTRY_ERROR);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, CategoryEntry(kEffectCategory, GuidText(id_))));

    // An empty file name names no file: the platform would look for one in
    // the Windows folder.
    char text[8];
    EXPECT_EQ(QXSetIniFileStringValueData("", "S", "k", "v"), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXGetIniFileStringValueData("", "S", "k", text, sizeof text, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXGetIniFileKeyNames("", "S", text, sizeof text, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXDeleteIniFileKeyName("", "S", "k"), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXDeleteIniFileSectionName("", "S"), QXINTRFC_INVALID_ARGUMENT);
}

// Texts longer than the internal buffers (key paths of 1024 characters,
// module paths of 260, class identifier texts of 39) and than the platform's
// own limits are refused, never cut into another key's or file's name.
TEST_F(BadInput, OverlongTextsAreRefusedNotCut) {
    const std::string tooLongForAPath(2000, 'c');
    // The category key path fits in 1024 characters, its entry path does not.
    const std::string entryTooLong(1024 - (kCategoryRoot.size() + 1) - 20, 'c');
    // The platform allows 255 characters in a key name and 16383 in a value name, so 300 and 20000
    // are beyond the two limits, while 300 still fits the library's 1024-character path buffer.
    const std::string tooLongForAName(300, 'n');
    const std::string tooLongForAValueName(20000, 'v');
    const QXCLIENTID mixer = Client("Mixer");
    QXCLIENTID unterminated;
    // Fills the field to its last byte, so no terminator is left in it. Code that looks for the
    // end of the name has to stop at the size of the field instead of running on into whatever
    // follows the record.
    memset(unterminated.clientName, 'u', sizeof unterminated.clientName);
    const DWORD value = 1;
    CLSID members[2];
    DWORD count = kSentinel;
    GUID id = GUID_NULL;
    struct Case {
        const char* what;
        std::function<QXINTRFCRESULT()> call;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"registration in a category too long for a key path",
         [&] { return QXRegisterServer(self_, id_, "Echo", tooLongForAPath.c_str(), nullptr, nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"registration whose category entry path is too long",
         [&] { return QXRegisterServer(self_, id_, "Echo", entryTooLong.c_str(), nullptr, nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"removal from a category too long for a key path",
         [&] { return QXUnregisterServer(id_, tooLongForAPath.c_str(), nullptr, nullptr); },
         QXINTRFC_REGISTRY_ERROR},
        {"enumeration of a category too long for a key path",
         [&] { return QXEnumComponents(tooLongForAPath.c_str(), members, &count); }, QXINTRFC_NOT_FOUND},
        {"key name too long for the registry",
         [&] { return QXAddRegistryKey(HKEY_LOCAL_MACHINE, tooLongForAName.c_str()); }, QXINTRFC_REGISTRY_ERROR},
        {"text write below a key name too long",
         [&] { return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, tooLongForAName.c_str(), "v", "x"); },
         QXINTRFC_REGISTRY_ERROR},
        {"copy onto a key name too long",
         [&] {
             return QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "Missing", tooLongForAName.c_str());
         },
         QXINTRFC_REGISTRY_ERROR},
        {"client name without a terminator in its record",
         [&] {
             return QXSaveObjectPropertyValue(id_, object_, unterminated, TRUE, "p", QXVALUETYPE_DWORD, &value,
                                              sizeof value);
         },
         QXINTRFC_REGISTRY_ERROR},
        {"settings key name of a client without a terminator",
         [&] {
             // Far too small for any settings path, and still the expected result is
             // QXINTRFC_REGISTRY_ERROR rather than QXINTRFC_BUFFER_TOO_SMALL: the client name is
             // refused before the size of the path matters.
             char path[16];
             DWORD needed = kSentinel;
             return QXQueryRegistrySubKeyNameForObjectSettings(id_, object_, unterminated, FALSE, path, sizeof path,
                                                               &needed);
         },
         QXINTRFC_REGISTRY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        count = kSentinel;
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_EQ(count, kSentinel);
        // Checked after each case because a partial registration is the danger here: component
        // keys written first and the category entry refused afterwards would leave a record that
        // no category lists.
        EXPECT_TRUE(RegistryIsEmpty());
    }

    // Names beyond the platform's limit for value names: refused by the
    // platform, after the keys on the way were made.
    struct Refused {
        // Kept apart from the table above because RegistryIsEmpty cannot hold for these calls. The
        // key is made first and the value refused after it, so an error from such a write does not
        // mean that the registry is unchanged.
        const char* what;
        std::function<QXINTRFCRESULT()> call;
    } const refused[] = {
        {"value name", [&] { return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, "K", tooLongForAValueName.c_str(), "x"); }},
        {"component property name",
         [&] {
             return QXSaveComponentPropertyValue(id_, tooLongForAValueName.c_str(), QXVALUETYPE_DWORD, &value,
                                                 sizeof value);
         }},
        {"object property name",
         [&] {
             return QXSaveObjectPropertyValue(id_, object_, mixer, FALSE, tooLongForAValueName.c_str(),
                                              QXVALUETYPE_DWORD, &value, sizeof value);
         }},
        {"object name", [&] { return QXGenerateObjectID(id_, tooLongForAValueName.c_str(), &id, FALSE); }},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.call(), QXINTRFC_REGISTRY_ERROR);
    }
    EXPECT_TRUE(IsEqualGUID(id, GUID_NULL)) << "no identifier handed out that no map holds";
}

// The timing log's key is formatted into 1024 bytes: a longer log text is
// cut to fit, terminator included, and the entry still written.
std::string gLoggedKey;
// Takes the place of WritePrivateProfileStringA, so the entry reaches the test instead of a file.
// The signature and calling convention must match the platform's exactly, as the pointer is cast
// without a check. A plain function has no context argument, hence the global, and the key is
// copied because the pointer is good only during the call.
BOOL WINAPI CaptureLogEntry(LPCSTR, LPCSTR key, LPCSTR, LPCSTR) {
    gLoggedKey = key;
    return TRUE;
}

TEST_F(BadInput, OverlongLogTextIsCutToTheKeyBuffer) {
    qxtest::FaultSeam seam;
    seam.Replace("WritePrivateProfileStringA", reinterpret_cast<void*>(&CaptureLogEntry));
    LARGE_INTEGER frequency, start;
    // The start call fills in the frequency and the start count, and the stop call below needs
    // both. An ASSERT is used because after a failed start the two would be uninitialised.
    ASSERT_NE(QXMeasureTiming(1, &frequency, &start, nullptr, nullptr, nullptr), 0);
    const std::string logText(5000, 'l');
    unsigned long elapsed = kSentinel;
    EXPECT_NE(QXMeasureTiming(0, &frequency, &start, &elapsed, nullptr, logText.c_str()), 0);
    EXPECT_NE(elapsed, kSentinel);
    // 1024 bytes less the terminator leave 1023 characters. That the key ends in ten "l" shows
    // that the log text stands last in the key and is the part that was cut, not what comes before
    // it.
    EXPECT_EQ(gLoggedKey.size(), 1023u);
    EXPECT_EQ(gLoggedKey.substr(gLoggedKey.size() - 10), std::string(10, 'l'));
}

// Shared-memory blocks with sizes and names the platform refuses report its
// error and leave nothing mapped.
TEST_F(BadInput, BlocksThePlatformRefusesReportItsError) {
    // Lives across all cases, while each block lives for one turn of the loop. The two counts
    // after the loop therefore cover what Create, Destroy and the block's destructor left behind
    // in any case.
    qxtest::FaultSeam seam;
    const std::string tooLongForAName(300, 'n');
    struct Case {
        const char* what;
        unsigned long size;
        const char* name;
    } const cases[] = {
        {"size 0", 0, "qxbadinput-zero"},
#ifndef _WIN64
        // An x64 process has the room (see below).
        {"size beyond any paging file", 0xFFFFFFFFul, nullptr},
#endif
        {"name too long", 4096, tooLongForAName.c_str()},
        {"name with a backslash", 4096, "qxbadinput\\block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQXGlobalMemObj block;
        int existed = -1;
        // Set to 0 before Create and again before Destroy, so a non-zero value proves that the
        // call in question reported an error and did not just leave the previous one standing.
        unsigned long error = 0;
        EXPECT_EQ(block.Create(c.size, c.name, &existed, &error), nullptr);
        EXPECT_NE(error, 0u);
        EXPECT_EQ(block.Create(c.size, c.name, nullptr, nullptr), nullptr) << "without out-parameters";
        error = 0;
        // After a failed Create the object holds no block, so Destroy answers 0 and gives an error
        // of its own. The object stays usable: Create was called on it twice in a row above.
        EXPECT_EQ(block.Destroy(&error), 0) << "nothing to destroy";
        EXPECT_NE(error, 0u);
        EXPECT_EQ(block.Destroy(nullptr), 0);
    }
    EXPECT_EQ(seam.KernelHandles(), 0);
    EXPECT_EQ(seam.MappedViews(), 0);
}

#ifdef _WIN64
// The largest size the interface can name, which a 32-bit process has no
// room for: an x64 one gets the block whole, its last byte in the view.
TEST_F(BadInput, TheLargestBlockIsMadeWholeOnX64) {
    // Declared outside the inner scope, so the block's destructor has run by the time the handles
    // and views are counted.
    qxtest::FaultSeam seam;
    const unsigned long largest = 0xFFFFFFFFul;
    {
        CQXGlobalMemObj block;
        int existed = -1;
        unsigned long error = 0;
        // Volatile keeps the compiler from dropping the write to the last byte, or from answering
        // the read after it without touching memory. Without it the check of the last byte could
        // pass with no page behind it.
        auto* bytes = static_cast<volatile char*>(block.Create(largest, nullptr, &existed, &error));
        ASSERT_NE(bytes, nullptr) << error;
        EXPECT_EQ(existed, 0);
        MEMORY_BASIC_INFORMATION info;
        ASSERT_EQ(VirtualQuery(const_cast<char*>(bytes), &info, sizeof info), sizeof info);
        // A view is made of whole pages, so 0xFFFFFFFF bytes, one short of 4 GiB, take up a region
        // of 4 GiB. The comparison is therefore "at least" and not "equal".
        EXPECT_GE(info.RegionSize, static_cast<SIZE_T>(largest));
        bytes[largest - 1] = 1;
        EXPECT_EQ(bytes[largest - 1], 1);
        EXPECT_EQ(block.Destroy(&error), 1) << error;
    }
    EXPECT_EQ(seam.KernelHandles(), 0);
    EXPECT_EQ(seam.MappedViews(), 0);
}
#endif

// A copy onto a key inside its own source would copy what it creates
// without end.
TEST_F(BadInput, CopyIntoItsOwnSubtreeIsRefused) {
    WriteString(HKEY_LOCAL_MACHINE, "Tree\\Leaf", "v", "x");
    // The opened key serves as a root in the last case, where source and destination have no path
    // text in common: an empty path below this handle and "Tree\Copy" below the hive. Only a look
    // at which key each really is can tell that one lies inside the other.
    qx::UniqueHKey treeKey;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Tree", 0, KEY_ALL_ACCESS, treeKey.put()), ERROR_SUCCESS);
    const HKEY tree = treeKey.get();
    struct Case {
        const char* what;
        HKEY sourceRoot;
        const char* source;
        HKEY destinationRoot;
        const char* destination;
    } const cases[] = {
        {"a child", HKEY_LOCAL_MACHINE, "Tree", HKEY_LOCAL_MACHINE, "Tree\\Copy"},
        {"a grandchild, other letter case", HKEY_LOCAL_MACHINE, "tree", HKEY_LOCAL_MACHINE, "TREE\\Leaf\\Copy"},
        {"below the whole root", HKEY_LOCAL_MACHINE, nullptr, HKEY_LOCAL_MACHINE, "Copy"},
        {"below an opened key given as root", tree, "", HKEY_LOCAL_MACHINE, "Tree\\Copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new seam for each case keeps the counts apart. The key opened above is still open at
        // this point and yet the expected number is 0, so it is not among the keys counted.
        qxtest::FaultSeam seam;
        EXPECT_EQ(QXCopyRegistryKey(c.sourceRoot, c.destinationRoot, c.source, c.destination),
                  QXINTRFC_REGISTRY_ERROR);
        EXPECT_EQ(seam.OpenKeys(), 0);
        // Allows a single creation, since a refusal may come after the destination key itself was
        // made or tried. A second one would mean that the copy had begun to reproduce the source's
        // subkeys.
        EXPECT_LT(seam.Calls("RegCreateKeyExA"), 2) << "nothing copied";
    }
    treeKey.reset();
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Tree\\Leaf", "v"), "x");

    // Onto itself, and from a key onto its parent: nothing runs away.
    EXPECT_EQ(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Tree", "Tree"), QXINTRFC_OK);
    // Copying a child onto its parent merges: "Tree" gains the value "v" of "Leaf" and keeps its
    // subkey "Leaf". The destination is outside the source, so the walk never meets what it
    // writes.
    EXPECT_EQ(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Tree\\Leaf", "Tree"), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Tree", "v"), "x");
    // "Tree2" starts with the text "Tree" without lying below it. A test for containment has to
    // compare whole levels of the path; comparing leading characters would refuse this copy.
    EXPECT_EQ(QXCopyRegistryKey(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, "Tree", "Tree2"), QXINTRFC_OK)
        << "a sibling whose name begins with the source's";
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Tree2\\Leaf", "v"), "x");
}

// Registry values of a type or size their readers do not expect.
struct StoredValue {
    const char* what;
    DWORD type;
    // Exactly what is stored, with no terminator added when it is written. The length is given
    // explicitly in the constructor so that embedded and trailing NULs are kept: "Echo" with
    // length 5 includes its terminator, with length 4 it does not.
    std::string bytes;
};
// Several rows hold a perfectly readable "Echo" under a type other than REG_SZ. A reader that
// ignored the type would return that name and so be caught, which unreadable bytes would not
// achieve.
const StoredValue kOddValues[] = {
    {"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
    {"REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("Echo", 5)},
    {"REG_MULTI_SZ", REG_MULTI_SZ, std::string("Echo\0\0", 6)},
    {"REG_BINARY", REG_BINARY, std::string("Echo", 4)},
    {"REG_NONE of no bytes", REG_NONE, std::string()},
};

TEST_F(BadInput, FriendlyNamesOfOtherTypesAreNotFound) {
    for (const StoredValue& v : kOddValues) {
        SCOPED_TRACE(v.what);
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id_), nullptr, v.type, v.bytes.data(), DWORD(v.bytes.size()));
        GuardedBuffer buffer(16);
        DWORD needed = kSentinel;
        EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer.data(), 16, &needed), QXINTRFC_NOT_FOUND);
        EXPECT_EQ(needed, kSentinel);
        EXPECT_TRUE(buffer.UntouchedFrom(16));
        // Asked for the size only, the type is not looked at.
        EXPECT_EQ(QXGetComponentFriendlyName(id_, nullptr, 0, &needed), QXINTRFC_OK);
        // The size query adds one to the stored bytes whatever the type: 5 for the REG_DWORD, 7
        // for the REG_MULTI_SZ and 1 for the value of no bytes. A successful size query thus does
        // not promise that the read will find a name.
        EXPECT_EQ(needed, v.bytes.size() + 1);
    }
    // Texts as the platform may hold them: empty, and without a terminator.
    struct Text {
        std::string stored;
        // What the caller gets, terminator included: one NUL for the text of no bytes, and 5 bytes
        // for the 4 stored ones of "Echo".
        std::string read;
    } const texts[] = {{std::string(), std::string("", 1)}, {std::string("Echo", 4), std::string("Echo", 5)}};
    for (const Text& t : texts) {
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id_), nullptr, REG_SZ, t.stored.data(), DWORD(t.stored.size()));
        GuardedBuffer buffer(16);
        DWORD needed = kSentinel;
        EXPECT_EQ(QXGetComponentFriendlyName(id_, buffer.data(), 16, &needed), QXINTRFC_OK);
        EXPECT_EQ(buffer.text(t.read.size()), t.read) << "a terminator added where there is room";
        EXPECT_TRUE(buffer.UntouchedFrom(t.read.size()));
    }
}

// A "File" that is no usable module path: nothing is loaded.
TEST_F(BadInput, UnusableFileValuesLoadNothing) {
    qxtest::FaultSeam seam;
    // The rows of another type hold the path of the test component's module, so the type is what
    // has to stop them. The two long names are 304 and 254 characters; the second is within 260 by
    // itself and exceeds it once a folder is put before it.
    const std::string module = BinPath(kComponentModule);
    struct File {
        const char* what;
        DWORD type;
        std::string bytes;
    } const files[] = {
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, module + '\0'},
        {"REG_MULTI_SZ", REG_MULTI_SZ, module + '\0' + '\0'},
        {"REG_BINARY", REG_BINARY, module},
        {"REG_DWORD", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"empty", REG_SZ, std::string("", 1)},
        {"no bytes", REG_SZ, std::string()},
        {"longer than a module path", REG_SZ, std::string(300, 'f') + ".dll" + '\0'},
        {"bare name too long once joined to the host folder", REG_SZ, std::string(250, 'f') + ".dll" + '\0'},
    };
    for (const File& f : files) {
        SCOPED_TRACE(f.what);
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id_), "File", f.type, f.bytes.data(), DWORD(f.bytes.size()));
        // Preset to a non-null value so that the check below proves a failing call clears the
        // out-pointer. A caller that tests the pointer instead of the result then sees no object.
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        EXPECT_EQ(QXCreateInstance(id_, nullptr, 0, IID_IUnknown, &object), QXINTRFC_NOT_FOUND);
        EXPECT_EQ(object, nullptr);
    }
    // Checked once after the loop: the count adds up over the rows, so 0 means that none of them
    // got as far as loading. This also covers a load that was tried and failed, which the result
    // code alone would not reveal.
    EXPECT_EQ(seam.Calls("LoadLibraryExA"), 0);
    EXPECT_EQ(seam.OpenKeys(), 0);
}

// The effect manager's own reads of "Class Name" and "File" (260 bytes each)
// and of friendly names (256): a value of another type or too long is
// unreadable, never cut.
TEST_F(BadInput, EffectEntriesOfOtherTypesOrTooLongGiveNoFilterAndEmptyNames) {
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    const std::string module = BinPath("qxtest_filter_a.dll");
    const std::string overlong(300, 'x');
    // Each row pairs one bad value with a good partner, so the missing filter can be put down to
    // the bad one. "CTestFilterA" is 12 characters, stored as 13 bytes with its terminator; the
    // overlong text is 301 bytes against a limit of 260.
    struct Entry {
        const char* what;
        DWORD classType;
        std::string className;
        DWORD fileType;
        std::string file;
    } const entries[] = {
        {"class name REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("CTestFilterA", 13), REG_SZ, module + '\0'},
        {"class name too long", REG_SZ, overlong + '\0', REG_SZ, module + '\0'},
        {"file REG_EXPAND_SZ", REG_SZ, std::string("CTestFilterA", 13), REG_EXPAND_SZ, module + '\0'},
        {"file too long", REG_SZ, std::string("CTestFilterA", 13), REG_SZ, overlong + '\0'},
        {"file of no bytes", REG_SZ, std::string("CTestFilterA", 13), REG_SZ, std::string()},
    };
    qxtest::FaultSeam seam;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        // A new identifier for each row, so a value left by the row before cannot make up for the
        // one under test.
        const GUID effect = NewGuid();
        WriteRaw(HKEY_LOCAL_MACHINE, Component(effect), "Class Name", e.classType, e.className.data(),
                 DWORD(e.className.size()));
        WriteRaw(HKEY_LOCAL_MACHINE, Component(effect), "File", e.fileType, e.file.data(), DWORD(e.file.size()));
        bool replied = false;
        EXPECT_EQ(RequestFilter(*manager, effect, "Echo", &replied), nullptr);
        // The manager has to answer even when it can make no filter. Without this check a request
        // that was dropped would look the same as one answered with a null filter.
        EXPECT_TRUE(replied);
    }
    EXPECT_EQ(seam.Calls("LoadLibraryExA"), 0);

    // Friendly names the reply cannot carry: empty names, the effects still listed.
    ClearRegistry();
    AddEffect(id_, nullptr);
    // A name of 300 characters for the first effect, and below a number in place of a text for the
    // second: one breaks the length rule, the other the type rule. Both are written over the
    // default value after AddEffect has made the entries.
    WriteString(HKEY_LOCAL_MACHINE, Component(id_), nullptr, std::string(300, 'n'));
    AddEffect(object_, nullptr);
    WriteDword(HKEY_LOCAL_MACHINE, Component(object_), nullptr, 1);
    ambrel::EffectQueryMessage request;
    // MessageReceiver hands back a new message that the caller has to delete, hence the
    // unique_ptr. The cast that follows gives null if the reply is of another class, so a wrong
    // answer stops the test before it is used.
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&request));
    auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    ASSERT_NE(effects, nullptr);
    int listed = 0;
    // Starts with a text that no effect has, so an empty name in the loop proves that the reply
    // wrote it and did not leave the variable as it was.
    std::string name = "unset";
    GUID effect;
    for (bool more = effects->GetFirstEffect(name, effect); more; more = effects->GetNextEffect(name, effect)) {
        ++listed;
        EXPECT_EQ(name, "");
    }
    EXPECT_EQ(listed, 2);
    // The manager goes first, so any key it keeps open for as long as it lives is closed too by
    // the time the open keys are counted.
    manager.reset();
    EXPECT_EQ(seam.OpenKeys(), 0);
}

// Category entries whose names are no class identifier texts are left out
// of the enumeration and of the effect query alike.
TEST_F(BadInput, UnparsableClassIdTextsInTheRegistryAreLeftOut) {
    const std::string category = kCategoryRoot + "\\" + kEffectCategory + "\\";
    std::string text = GuidText(id_);
    std::string badDigit = text;
    // Index 0 is the opening brace, so this changes the first digit; "G" is the first letter that
    // is no hexadecimal digit. The text keeps its proper length and punctuation, so only a check
    // of the digits themselves can refuse it.
    badDigit[1] = 'G';
    const std::string names[] = {
        "not a class",
        "{}",
        badDigit,
        text.substr(0, 37),                 // no closing brace
        text + "}",                         // one too many
        text.substr(1, 36),                 // no braces
        std::string(250, 'x'),              // about the longest key name
    };
    // Made below the opened category key: Wine's ANSI registry paths end at 260 characters.
    qx::UniqueHKey entries;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, category.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              entries.put(), nullptr),
              ERROR_SUCCESS);
    // Names are passed relative to the opened key, so the long one is not added to the length of
    // the category's path. The one valid entry is added after the seven bad ones.
    for (const std::string& name : names) WriteString(entries.get(), name, nullptr, "bad");
    AddEffect(id_, "Echo");

    CLSID members[16];
    DWORD count = kSentinel;
    // A null array asks for the number of members. It must already leave out the bad names:
    // counting all 8 subkeys here and filling one below would make callers allocate, and perhaps
    // read, entries that never come. In the second call the count goes in as the capacity, 16, and
    // comes out as the number filled, 1.
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", nullptr, &count), QXINTRFC_OK);
    EXPECT_EQ(count, 1u);
    count = 16;
    ASSERT_EQ(QXEnumComponents("CATEGORY_Effect", members, &count), QXINTRFC_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(IsEqualGUID(members[0], id_));

    // The effect manager is asked separately, so it is checked that its list agrees with the
    // exported enumeration: one effect, then the end.
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    ambrel::EffectQueryMessage request;
    std::unique_ptr<ambrel::CMessage> reply(manager->MessageReceiver(&request));
    auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
    ASSERT_NE(effects, nullptr);
    std::string name;
    GUID effect;
    ASSERT_TRUE(effects->GetFirstEffect(name, effect));
    EXPECT_EQ(name, "Echo");
    EXPECT_FALSE(effects->GetNextEffect(name, effect));
}

// Object map entries that are no identifiers: a name whose entry is not a
// 16-byte binary gets a fresh identifier; the reverse search passes over
// them to the real one.
TEST_F(BadInput, ObjectMapEntriesOfOtherTypesAndSizes) {
    const std::vector<StoredValue> odd = {
        {"REG_SZ", REG_SZ, std::string("x", 2)},
        {"15 bytes", REG_BINARY, std::string(15, '\x01')},
        {"17 bytes", REG_BINARY, std::string(17, '\x01')},
        {"REG_DWORD", REG_DWORD, std::string(4, '\x01')},
    };
    for (const StoredValue& v : odd) {
        SCOPED_TRACE(v.what);
        // Overwrites the identifier that the previous round stored under "Preset", so each round
        // starts with an entry that cannot be used. The sizes 15 and 17 lie on either side of the
        // 16 bytes an identifier takes.
        WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset", v.type, v.bytes.data(), DWORD(v.bytes.size()));
        GUID id = GUID_NULL;
        ASSERT_EQ(QXGenerateObjectID(id_, "Preset", &id, FALSE), QXINTRFC_OK);
        auto stored = ReadRaw(HKEY_LOCAL_MACHINE, MapPath(), "Preset");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
        ASSERT_EQ(stored->bytes.size(), sizeof id);
        // The map has to hold the very identifier that was handed out. If the two differed, the
        // next call for the same name would give another identifier, and settings saved under the
        // first would no longer be found.
        EXPECT_EQ(std::memcmp(stored->bytes.data(), &id, sizeof id), 0);

        // Leaves the odd value in the map under a name of its own, because the call above has just
        // replaced the one under "Preset". By the end of the loop the reverse search has four such
        // entries to get past.
        WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), std::string("odd ").append(v.what).c_str(), v.type, v.bytes.data(),
                 DWORD(v.bytes.size()));
    }
    // None of them is taken for an identifier by the reverse search; the
    // identifier's own 16 bytes are, of whatever type.
    const GUID target = NewGuid();
    // Carries the identifier's 16 bytes under REG_SZ. The name has to be found through it, so the
    // reverse search goes by size and content, while the lookup by name above insists on
    // REG_BINARY.
    WriteRaw(HKEY_LOCAL_MACHINE, MapPath(), "as text", REG_SZ, &target, sizeof target);
    GuardedBuffer name(16);
    DWORD needed = kSentinel;
    ASSERT_EQ(QXGetObjectKey(id_, target, name.data(), 16, &needed), QXINTRFC_OK);
    EXPECT_EQ(name.text(8), std::string("as text", 8));
}

// Property values of types the value type has no name for are reported as
// QXVALUETYPE_OTHER, with their sizes; an out-of-range type is written as
// REG_NONE.
TEST_F(BadInput, PropertyValuesOfOtherTypes) {
    const std::vector<StoredValue> values = {
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("%x%", 4)},
        {"REG_MULTI_SZ", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"REG_QWORD", REG_QWORD, std::string(8, '\x02')},
        {"REG_NONE of no bytes", REG_NONE, std::string()},
    };
    for (const StoredValue& v : values) {
        SCOPED_TRACE(v.what);
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id_), "p", v.type, v.bytes.data(), DWORD(v.bytes.size()));
        GuardedBuffer buffer(16);
        // Preset to a valid type other than the expected one, so the result has to be written by
        // the call. The read itself succeeds: an unnamed type is still delivered with its bytes
        // and its exact size, without the extra one that text reads report.
        QXVALUETYPE type = QXVALUETYPE_BINARY;
        DWORD size = kSentinel;
        ASSERT_EQ(QXRetrieveComponentPropertyValue(id_, "p", &type, buffer.data(), 16, &size), QXINTRFC_OK);
        EXPECT_EQ(type, QXVALUETYPE_OTHER);
        EXPECT_EQ(size, v.bytes.size());
        EXPECT_TRUE(buffer.UntouchedFrom(v.bytes.size()));
    }
    const DWORD value = 5;
    for (int type : {3, 7, 0x7fffffff}) {
        ASSERT_EQ(QXSaveComponentPropertyValue(id_, "q", static_cast<QXVALUETYPE>(type), &value, sizeof value),
                  QXINTRFC_OK);
        auto stored = ReadRaw(HKEY_LOCAL_MACHINE, Component(id_), "q");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, static_cast<DWORD>(REG_NONE)) << type;
    }
    // No bytes at all is a value too.
    ASSERT_EQ(QXSaveComponentPropertyValue(id_, "empty", QXVALUETYPE_BINARY, nullptr, 0), QXINTRFC_OK);
    DWORD size = kSentinel;
    EXPECT_EQ(QXRetrieveComponentPropertyValue(id_, "empty", nullptr, nullptr, 0, &size), QXINTRFC_OK);
    EXPECT_EQ(size, 0u);
}

// The effect manager's handlers and the message classes given nothing.
TEST_F(BadInput, MessagesThatAreMissing) {
    qxtest::ManagerPtr manager = CreateManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->MessageReceiver(nullptr), nullptr);
    EXPECT_EQ(manager->CreateEffectFilterMessageHandler(nullptr), nullptr);
    // The query does not read its request.
    AddEffect(id_, "Echo");
    // The handler is called directly with null, past MessageReceiver, which answers null for a
    // missing message. It still builds a full reply, and that belongs to the caller like any
    // other.
    std::unique_ptr<ambrel::CMessage> reply(manager->EffectQueryMessageHandler(nullptr));
    EXPECT_NE(dynamic_cast<ambrel::EffectQueryMessage*>(reply.get()), nullptr);

    ambrel::EffectQueryMessage empty;
    // Both outputs get known values first. The checks at the end show that a call returning false
    // leaves name and identifier alone, so a loop over effects keeps the last one it was given.
    std::string name = "unset";
    GUID id = id_;
    EXPECT_FALSE(empty.GetNextEffect(name, id)) << "before any GetFirstEffect";
    EXPECT_FALSE(empty.GetFirstEffect(name, id));
    EXPECT_FALSE(empty.GetNextEffect(name, id)) << "after the end";
    EXPECT_EQ(name, "unset");
    EXPECT_TRUE(IsEqualGUID(id, id_));
}

}  // namespace
