#include "QXServices.h"
#include "testing/fault_seam.h"
#include "testing/registry_layout_literals.h"
#include "testing/registry_sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::kCategoryRoot;
using qxtest::kComponentRoot;
using qxtest::KeyExists;
using qxtest::kVendorKey;
using qxtest::NewGuid;
using qxtest::ReadDword;
using qxtest::ReadRaw;
using qxtest::ReadString;
using qxtest::SubkeyNames;
using qxtest::WriteDword;
using qxtest::WriteRaw;
using qxtest::WriteString;

// Shared fixture. GoogleTest builds a new object for each test, so the members below start afresh
// and no test sees another's class id.
class ComponentRegistration : public qxtest::RegistrySandbox {
protected:
    // The base set-up runs first. A failed ASSERT here keeps the test body from running, so tests
    // may use module_ without checking it.
    void SetUp() override {
        RegistrySandbox::SetUp();
        // GetModuleHandleA only finds a module that is already loaded and takes no reference on
        // it, so the DLL has to be in the process by now and nothing is freed afterwards.
        module_ = GetModuleHandleA("EffectManager.dll");
        ASSERT_NE(module_, nullptr);
        char path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(module_, path, MAX_PATH), 0u);
        // A plain registration is expected to store exactly this text in File, a counted one just
        // the part after the last separator.
        modulePath_ = path;
    }

    // The path is relative to a hive, so the same text serves under HKEY_LOCAL_MACHINE and under
    // HKEY_CURRENT_USER.
    std::string Component(const CLSID& id) const { return qxtest::ComponentKey(GuidText(id)); }
    std::string Entry(const std::string& category, const CLSID& id) const {
        return qxtest::CategoryEntry(category, GuidText(id));
    }

    // -1: absent; 0: registered without a count; k: registered with count k.
    long long StateOf(const CLSID& id) const {
        // The key is looked for before the count; otherwise an absent record and one without a
        // count would both come out as 0. A stored count of 0 gives 0 as well.
        if (!KeyExists(HKEY_LOCAL_MACHINE, Component(id))) return -1;
        auto count = ReadDword(HKEY_LOCAL_MACHINE, Component(id), "RefCount");
        // A long long holds both -1 and the largest count, 4294967295; a 32-bit long would turn
        // that count into -1, the mark for an absent record.
        return count ? static_cast<long long>(*count) : 0;
    }

    HMODULE module_ = nullptr;
    std::string modulePath_;
    CLSID id_ = NewGuid();
};

// Covers refusals from different stages: the argument checks, the module path lookup, the path
// composition and the first write.
TEST_F(ComponentRegistration, RefusedArgumentsWriteNothing) {
    // 1100 characters do not fit the composed path, which makes the category paths not ok. The
    // length must stay above what a path can hold for the test to reach that check.
    const std::string overlong(1100, 'c');
    EXPECT_EQ(QXRegisterServer(nullptr, id_, "Name", nullptr, nullptr, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXRegisterServerEx(nullptr, id_, "Name", nullptr, nullptr, nullptr, 1), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXRegisterServer(module_, id_, "Name", "", nullptr, nullptr), QXINTRFC_INVALID_ARGUMENT);
    // A handle the loader does not know has no path to store.
    EXPECT_EQ(QXRegisterServer(reinterpret_cast<HMODULE>(0x10), id_, "Name", nullptr, nullptr, nullptr),
              QXINTRFC_INVALID_ARGUMENT);
    // The first write fails before creating anything.
    EXPECT_EQ(QXRegisterServer(module_, id_, nullptr, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_REGISTRY_ERROR);
    // A category entry path that would not fit is refused before the component key is written.
    EXPECT_EQ(QXRegisterServer(module_, id_, "Name", overlong.c_str(), nullptr, nullptr), QXINTRFC_REGISTRY_ERROR);
    // One check at the end serves all the calls above, since a write by any of them would have
    // created the vendor key on the way down.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
}

// A registration that is not counted: the full module path, the category entry under the same
// name, and no count.
TEST_F(ComponentRegistration, PlainRegistrationStoresFullPathAndCategoryEntry) {
    // The two reserved texts are passed only to show that they leave no trace; the implementation
    // never reads them.
    ASSERT_EQ(QXRegisterServer(module_, id_, "Echo", "CATEGORY_Effect", "r1", "r2"), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id_), nullptr), "Echo");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id_), "File"), modulePath_);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id_), nullptr), "Echo");
    // Absence matters here, not a value of 0: the count is written only when the counted argument
    // is nonzero.
    EXPECT_FALSE(ReadRaw(HKEY_LOCAL_MACHINE, Component(id_), "RefCount"));
    auto raw = ReadRaw(HKEY_LOCAL_MACHINE, Component(id_), nullptr);
    // Fatal on purpose, because the next line dereferences the result.
    ASSERT_TRUE(raw);
    // "Echo" has 4 characters, so 5 bytes with the terminator.
    EXPECT_EQ(raw->bytes.size(), 5u) << "stored with its terminator";

    // Again, under a new name and without a category: overwritten, nothing added.
    const CLSID other = NewGuid();
    // Leaving out the category does not take the component out of it: the earlier entry is neither
    // read nor written by this call.
    ASSERT_EQ(QXRegisterServer(module_, id_, "Echo 2", nullptr, nullptr, nullptr), QXINTRFC_OK);
    ASSERT_EQ(QXRegisterServer(module_, other, "Alone", nullptr, nullptr, nullptr), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id_), nullptr), "Echo 2");
    // The one subkey is the entry of id_ from the first registration; the other component was
    // registered without a category.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\CATEGORY_Effect").size(), 1u);
    // The two values are the unnamed one with the friendly name and File.
    EXPECT_EQ(qxtest::ValueCount(HKEY_LOCAL_MACHINE, Component(other)), 2);
}

// A counted registration keeps the file name alone and raises the count by one per call.
TEST_F(ComponentRegistration, CountedRegistrationStoresFileNameAndCounts) {
    ASSERT_EQ(QXRegisterServerEx(module_, id_, "Echo", nullptr, nullptr, nullptr, 1), QXINTRFC_OK);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id_), "File"), "EffectManager.dll");
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, Component(id_), "RefCount"), 1u);
    // The argument is a flag, not an amount: -7 is merely nonzero, so the count goes from 1 to 2
    // and not down to -6.
    ASSERT_EQ(QXRegisterServerEx(module_, id_, "Echo", nullptr, nullptr, nullptr, -7), QXINTRFC_OK);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, Component(id_), "RefCount"), 2u);
}

// Every transition of a record: absent, uncounted, count k.
TEST_F(ComponentRegistration, RecordStatesFollowRegistrationsAndRemovals) {
    // Plain and Counted differ only in the last argument of the registration call; Remove never
    // names a category here.
    enum Op { Plain, Counted, Remove };
    // An operation and the StateOf result expected right after it.
    struct Step {
        Op op;
        long long state;
    };
    // In the second sequence a plain registration leaves the count at 2, then removals take it to
    // 1 and, as 1 is not above 1, delete the record. In the third the earlier plain registration
    // is not counted in, so the counted one gives 1 and a single removal ends both. Removing an
    // absent record succeeds, because a missing count reads as 0 and a missing key counts as
    // deleted.
    const std::vector<std::vector<Step>> sequences = {
        {{Plain, 0}, {Plain, 0}, {Remove, -1}, {Remove, -1}},
        {{Counted, 1}, {Counted, 2}, {Plain, 2}, {Remove, 1}, {Remove, -1}},
        {{Plain, 0}, {Counted, 1}, {Remove, -1}},
        {{Counted, 1}, {Remove, -1}, {Counted, 1}},
        {{Remove, -1}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        // A new id per sequence guarantees that each starts from an absent record.
        const CLSID id = NewGuid();
        for (size_t i = 0; i < sequences[s].size(); ++i) {
            const Step& step = sequences[s][i];
            // The comparison yields 1 or 0, so Plain takes the same path as QXRegisterServer,
            // which passes 0.
            QXINTRFCRESULT result = step.op == Remove
                                        ? QXUnregisterServer(id, nullptr, nullptr, nullptr)
                                        : QXRegisterServerEx(module_, id, "C", nullptr, nullptr, nullptr, step.op == Counted);
            EXPECT_EQ(result, QXINTRFC_OK) << "sequence " << s << ", step " << i;
            EXPECT_EQ(StateOf(id), step.state) << "sequence " << s << ", step " << i;
        }
    }
}

// Two counted registrations need two removals. The first may change the count only; the second
// deletes the record, its entry and then the keys that have become empty.
TEST_F(ComponentRegistration, LastRemovalPrunesEmptyKeysUpToTheVendorKey) {
    ASSERT_EQ(QXRegisterServerEx(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr, 1), QXINTRFC_OK);
    ASSERT_EQ(QXRegisterServerEx(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr, 1), QXINTRFC_OK);
    WriteString(HKEY_CURRENT_USER, Component(id_) + "\\Object ID Map", "obj", "{x}");
    // A subkey below the component key makes the removal prove that it deletes a whole tree, not
    // just a key without children.
    WriteString(HKEY_LOCAL_MACHINE, Component(id_) + "\\Object ID Map", "obj", "{x}");

    ASSERT_EQ(QXUnregisterServer(id_, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
    // With a count of 2 the removal writes 1 and returns, before it looks at the category entry or
    // deletes anything.
    EXPECT_EQ(StateOf(id_), 1);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id_)));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id_), "File"), "EffectManager.dll");

    ASSERT_EQ(QXUnregisterServer(id_, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
    // Pruning runs from the deepest key upwards, since a parent becomes empty only once its
    // children are gone.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE")) << "pruning stops at the vendor key";
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Component(id_) + "\\Object ID Map", "obj"), "{x}")
        << "the per-user part is not touched";
}

// SHDeleteEmptyKey spares a key that has subkeys or values. Each case puts something beside the
// component at a different level and expects pruning to stop there.
TEST_F(ComponentRegistration, PruningKeepsKeysThatStillHoldSomething) {
    struct Case {
        const char* what;
        std::string neighbour;  // a key (with a value) that must survive, with its parents
        std::string kept;       // the deepest key that has to remain
    };
    const CLSID other = NewGuid();
    // The obstacle moves up one level per case: inside the same category, beside the category,
    // beside the component, beside the product's keys under the vendor.
    const Case cases[] = {
        {"another member of the category", Entry("CATEGORY_Effect", other), kCategoryRoot + "\\CATEGORY_Effect"},
        {"another category", kCategoryRoot + "\\CATEGORY_Other", kCategoryRoot},
        {"another component", Component(other), kComponentRoot},
        {"another key of the vendor", kVendorKey + "\\Other Product", kVendorKey},
    };
    for (const Case& c : cases) {
        // Written before the registration, so the neighbour and its parents are in place when the
        // removal starts to prune.
        WriteString(HKEY_LOCAL_MACHINE, c.neighbour, "v", "x");
        ASSERT_EQ(QXRegisterServer(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK) << c.what;
        ASSERT_EQ(QXUnregisterServer(id_, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK) << c.what;
        EXPECT_EQ(StateOf(id_), -1) << c.what;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id_))) << c.what;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, c.neighbour)) << c.what;
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, c.kept)) << c.what;
        // Clears the ground for the next case. The neighbour of the first case, for example, would
        // hold up the category root by itself and make the second case pass for the wrong reason.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVendorKey.c_str());
    }
}

// The category named in a removal must be one the component is entered in; otherwise the call
// fails before it deletes the component key.
TEST_F(ComponentRegistration, RemovalNamingAnotherCategoryKeepsTheComponent) {
    ASSERT_EQ(QXRegisterServer(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
    // Opening the entry under CATEGORY_Other reports that it does not exist, and that check comes
    // ahead of both deletions.
    EXPECT_EQ(QXUnregisterServer(id_, "CATEGORY_Other", nullptr, nullptr), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(StateOf(id_), 0);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id_)));

    // Without a category the component goes and its entry stays behind.
    EXPECT_EQ(QXUnregisterServer(id_, nullptr, nullptr, nullptr), QXINTRFC_OK);
    // With no category given the entry is neither checked nor deleted, and it keeps its category
    // key from being pruned.
    EXPECT_EQ(StateOf(id_), -1);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id_)));
}

// Both bad categories are turned away before the count is read.
TEST_F(ComponentRegistration, RemovalRefusesBadCategoryAndChangesNothing) {
    const std::string overlong(1100, 'c');
    // A count of 1 makes any slip visible: a removal that went through would delete the record and
    // turn the state into -1.
    ASSERT_EQ(QXRegisterServerEx(module_, id_, "Echo", nullptr, nullptr, nullptr, 1), QXINTRFC_OK);
    EXPECT_EQ(QXUnregisterServer(id_, "", nullptr, nullptr), QXINTRFC_INVALID_ARGUMENT);
    EXPECT_EQ(QXUnregisterServer(id_, overlong.c_str(), nullptr, nullptr), QXINTRFC_REGISTRY_ERROR);
    EXPECT_EQ(StateOf(id_), 1);
}

// Counts that registration never writes: a stored 0 or another type is no count.
TEST_F(ComponentRegistration, UnusableCountIsNoCount) {
    const DWORD zero = 0;
    // Two bytes are too few for a count, so the 5 in them must not be taken for five
    // registrations.
    const BYTE shortCount[] = {5, 0};
    // The sizes are those of the raw data: 4 bytes for a DWORD, 2 for "3" with its terminator.
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"REG_DWORD 0", REG_DWORD, &zero, 4},
        {"REG_SZ \"3\"", REG_SZ, "3", 2},
        {"REG_BINARY of 2 bytes", REG_BINARY, shortCount, 2},
    };
    for (const Case& c : cases) {
        const CLSID id = NewGuid();
        ASSERT_EQ(QXRegisterServer(module_, id, "C", nullptr, nullptr, nullptr), QXINTRFC_OK);
        // Puts the unusable value into a record that had no count, as a plain registration writes
        // none.
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id), "RefCount", c.type, c.data, c.size);
        EXPECT_EQ(QXUnregisterServer(id, nullptr, nullptr, nullptr), QXINTRFC_OK) << c.what;
        // One removal is enough. Had the "3" been taken for a count, the record would have
        // survived with 2.
        EXPECT_EQ(StateOf(id), -1) << c.what << ": the record is removed";

        ASSERT_EQ(QXRegisterServer(module_, id, "C", nullptr, nullptr, nullptr), QXINTRFC_OK);
        WriteRaw(HKEY_LOCAL_MACHINE, Component(id), "RefCount", c.type, c.data, c.size);
        ASSERT_EQ(QXRegisterServerEx(module_, id, "C", nullptr, nullptr, nullptr, 1), QXINTRFC_OK);
        // The unusable value reads as 0, and 0 + 1 is written over it as a proper DWORD.
        EXPECT_EQ(StateOf(id), 1) << c.what << ": counting starts again at 1";
    }
}

}  // namespace

namespace {

// Write and deletion failures are injected through the seam: Wine does not
// check access for RegDeleteKeyA or for keys created below a denied key.
class RegistrationFaults : public ComponentRegistration {};

TEST_F(RegistrationFaults, FailedWriteStopsTheRegistrationWhereItFailed) {
    // The writes of a counted registration with a category, in order. A key
    // that is missing is made level by level: four creates for the component
    // key, then six for the category entry; the other writes find their key.
    struct Written {
        bool name, file, entry, count;
    };
    struct Case {
        const char* function;
        int nth;
        DWORD error;
        QXINTRFCRESULT expected;
        Written written;
    } cases[] = {
        {"RegCreateKeyExA", 1, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, {false, false, false, false}},
        {"RegSetValueExA", 1, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR, {false, false, false, false}},
        {"RegSetValueExA", 2, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, {true, false, false, false}},
        {"RegCreateKeyExA", 5, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, {true, true, false, false}},
        {"RegSetValueExA", 3, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR, {true, true, false, false}},
        {"RegSetValueExA", 4, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.function) + " #" + std::to_string(c.nth);
        const CLSID id = NewGuid();
        {
            qxtest::FaultSeam seam;
            seam.FailNth(c.function, c.nth, c.error);
            EXPECT_EQ(QXRegisterServerEx(module_, id, "Echo", "CATEGORY_Effect", nullptr, nullptr, 1), c.expected)
                << what;
            EXPECT_EQ(seam.OpenKeys(), 0) << what;
        }
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id), nullptr).has_value(), c.written.name) << what;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id), "File").has_value(), c.written.file) << what;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id), nullptr).has_value(), c.written.entry)
            << what;
        EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, Component(id), "RefCount").has_value(), c.written.count) << what;
    }
}

// Both texts are produced before the lock is taken and before the first write, so failing either
// must leave the registry untouched.
TEST_F(RegistrationFaults, NoModulePathOrClassTextWritesNothing) {
    struct Case {
        const char* function;
        // RtlStringFromGUID returns a status and not a Win32 error. E_OUTOFMEMORY has its top bit
        // set, which NT_SUCCESS takes as failure.
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"GetModuleFileNameA", ERROR_INVALID_HANDLE, QXINTRFC_INVALID_ARGUMENT},
        {"RtlStringFromGUID", static_cast<DWORD>(E_OUTOFMEMORY), QXINTRFC_CLSID_TO_TEXT_FAILED},
    };
    for (const Case& c : cases) {
        qxtest::FaultSeam seam;
        // The fixture's own GetModuleFileNameA call was made in SetUp, before this seam existed,
        // so the first call from here on is the registration's.
        seam.FailNth(c.function, 1, c.error);
        EXPECT_EQ(QXRegisterServerEx(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr, 1), c.expected)
            << c.function;
        EXPECT_EQ(seam.Calls("RegCreateKeyExA"), 0) << c.function;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey)) << c.function;
    }
    // The removal converts the class id by the same function and reports the same failure. It
    // needs no module path, so only this case applies to it.
    qxtest::FaultSeam seam;
    seam.FailNth("RtlStringFromGUID", 1, static_cast<DWORD>(E_OUTOFMEMORY));
    EXPECT_EQ(QXUnregisterServer(id_, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_CLSID_TO_TEXT_FAILED);
}

// The removal's calls, in order: the count read (RegOpenKeyExA #1,
// RegQueryValueExA #1), the category entry's tree opened (from RegOpenKeyExA
// #2), the component key's, the component key's deletion (RegDeleteKeyA #1),
// the entry's (RegDeleteKeyA #2).
// Whatever failed, running the removal again completes it.
TEST_F(RegistrationFaults, FailedRemovalStepsAreReportedAndRunAgainComplete) {
    // The counted rows start at 2 and so end at the count write; the others have no count and go
    // on to the entry check and the deletions. A state of -1 with the entry still there is the
    // removal cut short between its two deletions. In the row where deletion claims the key is
    // gone, a second look finds it, so the error is kept.
    struct Case {
        const char* what;
        bool counted;  // registered twice, counted
        const char* function;
        int nth;
        DWORD error;
        QXINTRFCRESULT expected;
        long long state;  // of the record afterwards
        bool entry;       // the category entry is still there
    } cases[] = {
        {"count write denied", true, "RegSetValueExA", 1, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, 2, true},
        {"count write fails", true, "RegSetValueExA", 1, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR, 2, true},
        // A count that cannot be read is not taken for none.
        {"count read denied", true, "RegQueryValueExA", 1, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, 2, true},
        {"count read fails", true, "RegQueryValueExA", 1, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR, 2, true},
        {"count read cut short", true, "RegQueryValueExA", 1, ERROR_MORE_DATA, QXINTRFC_REGISTRY_ERROR, 2, true},
        {"count key not opened", true, "RegOpenKeyExA", 1, ERROR_GEN_FAILURE, QXINTRFC_REGISTRY_ERROR, 2, true},
        {"entry not opened", false, "RegOpenKeyExA", 2, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, 0, true},
        {"component deletion denied", false, "RegDeleteKeyA", 1, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, 0,
         true},
        // A component key that stays is a failed removal, whatever the reason.
        {"component deletion fails", false, "RegDeleteKeyA", 1, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR, 0, true},
        {"component said gone but there", false, "RegDeleteKeyA", 1, ERROR_FILE_NOT_FOUND, QXINTRFC_REGISTRY_ERROR,
         0, true},
        {"entry deletion denied", false, "RegDeleteKeyA", 2, ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED, -1, true},
        {"entry deletion fails", false, "RegDeleteKeyA", 2, ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR, -1, true},
    };
    for (const Case& c : cases) {
        const CLSID id = NewGuid();
        // Counted rows register twice to reach 2, the others once; the flag itself becomes the
        // last argument, 1 or 0.
        for (int i = 0; i < (c.counted ? 2 : 1); ++i)
            ASSERT_EQ(QXRegisterServerEx(module_, id, "Echo", "CATEGORY_Effect", nullptr, nullptr, c.counted),
                      QXINTRFC_OK);
        {
            qxtest::FaultSeam seam;
            seam.FailNth(c.function, c.nth, c.error);
            EXPECT_EQ(QXUnregisterServer(id, "CATEGORY_Effect", nullptr, nullptr), c.expected) << c.what;
            EXPECT_EQ(StateOf(id), c.state) << c.what;
            EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id)), c.entry) << c.what;
            // Each failure leaves by an early return, so neither a registry key nor a kernel
            // handle may still be open after it.
            EXPECT_EQ(seam.OpenKeys(), 0) << c.what;
            EXPECT_EQ(seam.KernelHandles(), 0) << c.what;
        }
        // A count of 2 takes two more removals, the other rows one. The loop has to stop as soon
        // as record and entry are both gone, since a further removal naming the category would
        // fail its entry check.
        for (int i = 0; i < 3 && (StateOf(id) != -1 || KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Effect", id)));
             ++i)
            EXPECT_EQ(QXUnregisterServer(id, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK) << c.what;
        EXPECT_EQ(StateOf(id), -1) << c.what;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey)) << c.what << ": the retry prunes";
    }
}

// Registration reads the count before it writes anything: a count it cannot
// read, or one with no room for another registration, fails the call and
// leaves the record as it was.
TEST_F(RegistrationFaults, UnreadableOrFullCountFailsTheRegistrationAndChangesNothing) {
    // In the last row nothing is injected: MAXDWORD + 1 would wrap to 0, so the stored value alone
    // must cause the refusal.
    struct Case {
        const char* what;
        DWORD stored;
        const char* function;  // null: no failure injected
        DWORD error;
        QXINTRFCRESULT expected;
    } cases[] = {
        {"read denied", 5, "RegQueryValueExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"read fails", 5, "RegQueryValueExA", ERROR_OUTOFMEMORY, QXINTRFC_REGISTRY_ERROR},
        {"read fails otherwise", 5, "RegQueryValueExA", ERROR_GEN_FAILURE, QXINTRFC_REGISTRY_ERROR},
        {"key not opened", 5, "RegOpenKeyExA", ERROR_ACCESS_DENIED, QXINTRFC_ACCESS_DENIED},
        {"count at its largest", MAXDWORD, nullptr, 0, QXINTRFC_REGISTRY_ERROR},
    };
    for (const Case& c : cases) {
        const CLSID id = NewGuid();
        // The first registration and the refused one differ in name and category, so a write by
        // the latter would show in the checks below.
        ASSERT_EQ(QXRegisterServer(module_, id, "Old", "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
        // Sets the count directly, as reaching it by registering would take too many calls.
        WriteDword(HKEY_LOCAL_MACHINE, Component(id), "RefCount", c.stored);
        {
            qxtest::FaultSeam seam;
            // The count read makes the first call to either function, hence the 1.
            if (c.function) seam.FailNth(c.function, 1, c.error);
            EXPECT_EQ(QXRegisterServerEx(module_, id, "New", "CATEGORY_Other", nullptr, nullptr, 1), c.expected)
                << c.what;
            // Checking the calls as well as the contents also catches a write that stores an
            // unchanged value.
            EXPECT_EQ(seam.Calls("RegSetValueExA"), 0) << c.what << ": nothing is written";
            EXPECT_EQ(seam.KernelHandles(), 0) << c.what;
        }
        EXPECT_EQ(StateOf(id), c.stored) << c.what;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, Component(id), nullptr), "Old") << c.what;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Entry("CATEGORY_Other", id))) << c.what;
    }
    // The largest count still comes down by one per removal.
    const CLSID full = NewGuid();
    ASSERT_EQ(QXRegisterServer(module_, full, "Full", nullptr, nullptr, nullptr), QXINTRFC_OK);
    WriteDword(HKEY_LOCAL_MACHINE, Component(full), "RefCount", MAXDWORD);
    EXPECT_EQ(QXUnregisterServer(full, nullptr, nullptr, nullptr), QXINTRFC_OK);
    // 4294967295 is above 1, so the removal writes 4294967294 and keeps the record.
    EXPECT_EQ(StateOf(full), MAXDWORD - 1);
}

TEST_F(RegistrationFaults, PruningFailuresDoNotFailTheRemoval) {
    ASSERT_EQ(QXRegisterServer(module_, id_, "Echo", "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
    qxtest::FaultSeam seam;
    // Only pruning asks whether a key is empty.
    seam.FailAlways("RegQueryInfoKeyA", ERROR_ACCESS_DENIED);
    EXPECT_EQ(QXUnregisterServer(id_, "CATEGORY_Effect", nullptr, nullptr), QXINTRFC_OK);
    EXPECT_EQ(StateOf(id_), -1);
    EXPECT_EQ(seam.Calls("RegQueryInfoKeyA"), 4) << "category, Category, root, vendor";
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kCategoryRoot + "\\CATEGORY_Effect"));
}

}  // namespace
