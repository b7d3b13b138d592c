// The effect manager's kept listing: a repeated query with nothing changed
// reads no category, and every change is seen by the next query whoever made
// it (another process, an override of HKLM, the key deleted and made again).
// Registry calls are counted through the fault seam.
#include "testing/child_program.h"
#include "testing/effect_test_host.h"
#include "testing/fault_seam.h"
#include "testing/native_keys.h"
#include "testing/registry_layout_literals.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using qxtest::GuidText;
using qxtest::NewGuid;

const std::string kRoot = qxtest::kComponentRoot;
const std::string kCategory = qxtest::kCategoryRoot + "\\" + qxtest::kEffectCategory;

// A system before Windows 8, as far as change notifications go: it refuses
// REG_NOTIFY_THREAD_AGNOSTIC with ERROR_INVALID_PARAMETER, and a notification
// lasts only as long as the thread that asked for it; when that thread ends
// the system signals the event, and no later change is reported. Wine accepts
// the flag and ties nothing to threads, so the seam stands in for such a
// system: each registration is made on a key handle of its own, and closing
// that handle when the thread ends does exactly that (signals, reports no more).
class ThreadTiedNotifications {
public:
    static constexpr DWORD kThreadAgnostic = 0x10000000L;

    explicit ThreadTiedNotifications(qxtest::FaultSeam& seam) {
        original_ = reinterpret_cast<decltype(&RegNotifyChangeKeyValue)>(
            seam.Replace("RegNotifyChangeKeyValue", reinterpret_cast<void*>(&Notify)));
    }
    ~ThreadTiedNotifications() {
        std::lock_guard<std::mutex> hold(lock_);
        registrations_.clear();
        refused_ = 0;
    }

    // The system's part when `thread` ends.
    static void ThreadEnded(DWORD thread) {
        std::lock_guard<std::mutex> hold(lock_);
        registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                            [thread](const Registration& r) { return r.thread == thread; }),
                             registrations_.end());
    }
    static int Refused() {
        std::lock_guard<std::mutex> hold(lock_);
        return refused_;
    }
    static std::vector<DWORD> RegisteringThreads() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<DWORD> threads;
        for (const Registration& r : registrations_) threads.push_back(r.thread);
        return threads;
    }

private:
    struct Registration {
        DWORD thread;
        qx::UniqueHKey tied;
    };

    static LONG WINAPI Notify(HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL asynchronous) {
        std::lock_guard<std::mutex> hold(lock_);
        if (filter & kThreadAgnostic) {
            ++refused_;
            return ERROR_INVALID_PARAMETER;
        }
        HANDLE tied = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), key, GetCurrentProcess(), &tied, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return static_cast<LONG>(GetLastError());
        Registration registration{GetCurrentThreadId(), qx::UniqueHKey(static_cast<HKEY>(tied))};
        LONG rc = original_(registration.tied.get(), subtree, filter, event, asynchronous);
        if (rc == ERROR_SUCCESS) registrations_.push_back(std::move(registration));
        return rc;
    }

    static inline std::mutex lock_;
    static inline decltype(&RegNotifyChangeKeyValue) original_ = nullptr;
    static inline std::vector<Registration> registrations_;
    static inline int refused_ = 0;
};

// Windows, as far as the kept listing goes: its ntdll is not Wine's (no
// wine_get_version), and a notification that asked for
// REG_NOTIFY_CHANGE_SECURITY is signalled when the DACL of its key, or of a
// key below it for a subtree notification, changes. Wine signals no security
// change at all, so the seam stands in for such a system: it records the
// library's notifications, and the test reports each DACL it sets.
class SecuritySignallingSystem {
public:
    explicit SecuritySignallingSystem(qxtest::FaultSeam& seam) {
        procAddress_ = reinterpret_cast<decltype(&GetProcAddress)>(
            seam.Replace("GetProcAddress", reinterpret_cast<void*>(&ProcAddress)));
        notify_ = reinterpret_cast<decltype(&RegNotifyChangeKeyValue)>(
            seam.Replace("RegNotifyChangeKeyValue", reinterpret_cast<void*>(&Notify)));
    }
    ~SecuritySignallingSystem() {
        std::lock_guard<std::mutex> hold(lock_);
        watches_.clear();
    }

    // The system's part when the DACL of `key` has changed.
    static void SecurityChanged(HKEY key) {
        const std::wstring changed = Folded(qxtest::NativeKeyName(key));
        std::lock_guard<std::mutex> hold(lock_);
        for (auto watch = watches_.begin(); watch != watches_.end();) {
            const std::wstring& name = watch->second.name;
            const bool covered = changed == name || (watch->second.subtree && changed.rfind(name + L"\\", 0) == 0);
            if (!covered) {
                ++watch;
                continue;
            }
            SetEvent(watch->first);
            watch = watches_.erase(watch);
        }
    }

private:
    struct Watch {
        std::wstring name;
        BOOL subtree;
    };

    static std::wstring Folded(std::wstring name) {
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
        return name;
    }
    static FARPROC WINAPI ProcAddress(HMODULE module, LPCSTR name) {
        if (!IS_INTRESOURCE(name) && std::strcmp(name, "wine_get_version") == 0) return nullptr;
        return procAddress_(module, name);
    }
    static LONG WINAPI Notify(HKEY key, BOOL subtree, DWORD filter, HANDLE event, BOOL asynchronous) {
        const LONG rc = notify_(key, subtree, filter, event, asynchronous);
        std::lock_guard<std::mutex> hold(lock_);
        // An event stands for the notification last asked for with it.
        watches_.erase(event);
        if (rc == ERROR_SUCCESS && (filter & REG_NOTIFY_CHANGE_SECURITY))
            watches_[event] = Watch{Folded(qxtest::NativeKeyName(key)), subtree};
        return rc;
    }

    static inline std::mutex lock_;
    static inline decltype(&GetProcAddress) procAddress_ = nullptr;
    static inline decltype(&RegNotifyChangeKeyValue) notify_ = nullptr;
    static inline std::map<HANDLE, Watch> watches_;
};

// Denies everyone reading HKLM\path until destroyed. The handle kept with
// WRITE_DAC gives the access back, so the sandbox can remove the key.
class DeniedRead {
public:
    explicit DeniedRead(const std::string& path) {
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | READ_CONTROL, key_.put()),
                  ERROR_SUCCESS)
            << path;
        Set("D:(D;;KR;;;WD)(A;;KA;;;WD)");
    }
    ~DeniedRead() { Restore(); }
    void Restore() { Set("D:(A;;KA;;;WD)"); }
    HKEY key() const { return key_.get(); }

private:
    void Set(const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key_.get(), DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS) << sddl;
        LocalFree(descriptor);
    }

    qx::UniqueHKey key_;
};

class KeptEffectListing : public qxtest::EffectTestHost {
protected:
    void SetUp() override {
        EffectTestHost::SetUp();
        manager_ = CreateManager();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        manager_.reset();
        EffectTestHost::TearDown();
    }

    // "name {id}" of each effect listed, sorted; "no reply" when none came.
    std::vector<std::string> Query() {
        ambrel::EffectQueryMessage request;
        std::unique_ptr<ambrel::CMessage> reply(manager_->MessageReceiver(&request));
        auto* effects = dynamic_cast<ambrel::EffectQueryMessage*>(reply.get());
        if (!effects) return {"no reply"};
        std::vector<std::string> listed;
        std::string name;
        GUID id;
        for (bool more = effects->GetFirstEffect(name, id); more; more = effects->GetNextEffect(name, id))
            listed.push_back(name + " " + GuidText(id));
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    // The query, and whether it read the category.
    std::vector<std::string> CountedQuery(bool& readCategory) {
        qxtest::FaultSeam seam;
        std::vector<std::string> listed = Query();
        readCategory = seam.Calls("RegEnumKeyExW") > 0;
        return listed;
    }

    // Another process runs reg.exe on the stand-in for HKLM.
    void RegInOtherProcess(const std::string& arguments) {
        const std::string command = "reg.exe " + arguments;
        ASSERT_EQ(qxtest::RunProcess(command), 0u) << command;
    }
    std::string Real(const std::string& path) const {
        return "\"HKCU\\" + machineScratchPath() + "\\" + path + "\"";
    }
    void AddInOtherProcess(const GUID& id, const std::string& name) {
        RegInOtherProcess("add " + Real(kCategory + "\\" + GuidText(id)) + " /f");
        RegInOtherProcess("add " + Real(kRoot + "\\" + GuidText(id)) + " /ve /d \"" + name + "\" /f");
    }

    static std::string Listed(const GUID& id, const std::string& name) { return name + " " + GuidText(id); }

    qxtest::ManagerPtr manager_;
};

TEST_F(KeptEffectListing, RepeatedQueryReadsNothingAgainUntilAnotherProcessChangesTheEffects) {
    const GUID echo = NewGuid(), blur = NewGuid(), fade = NewGuid();
    AddEffect(echo, "Echo");
    AddEffect(blur, "Blur");
    bool read = false;
    std::vector<std::string> expected = {Listed(blur, "Blur"), Listed(echo, "Echo")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CountedQuery(read), expected);
    EXPECT_TRUE(read) << "the first query reads the category";
    EXPECT_EQ(CountedQuery(read), expected);
    EXPECT_FALSE(read) << "nothing changed: the kept listing answers";

    // A change that leaves the category's entries alone reads the names
    // again and not the entries.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> expected;
        bool entriesRead;
    } steps[] = {
        {"a name changed", [&] { RegInOtherProcess("add " + Real(kRoot + "\\" + GuidText(echo)) + " /ve /d Echo2 /f"); },
         {Listed(blur, "Blur"), Listed(echo, "Echo2")}, false},
        {"an effect added", [&] { AddInOtherProcess(fade, "Fade"); },
         {Listed(blur, "Blur"), Listed(echo, "Echo2"), Listed(fade, "Fade")}, true},
        {"another component installed",
         [&] { RegInOtherProcess("add " + Real(kRoot + "\\" + GuidText(NewGuid())) + " /ve /d Other /f"); },
         {Listed(blur, "Blur"), Listed(echo, "Echo2"), Listed(fade, "Fade")}, false},
        {"an effect removed",
         [&] {
             RegInOtherProcess("delete " + Real(kCategory + "\\" + GuidText(blur)) + " /f");
             RegInOtherProcess("delete " + Real(kRoot + "\\" + GuidText(blur)) + " /f");
         },
         {Listed(echo, "Echo2"), Listed(fade, "Fade")}, true},
        {"a name removed", [&] { RegInOtherProcess("delete " + Real(kRoot + "\\" + GuidText(fade)) + " /ve /f"); },
         {Listed(echo, "Echo2"), Listed(fade, "")}, false},
        {"the category removed", [&] { RegInOtherProcess("delete " + Real(kCategory) + " /f"); }, {"no reply"}, false},
    };
    for (Step& step : steps) {
        step.change();
        std::sort(step.expected.begin(), step.expected.end());
        EXPECT_EQ(CountedQuery(read), step.expected) << step.what;
        if (step.expected != std::vector<std::string>{"no reply"}) {
            EXPECT_EQ(read, step.entriesRead) << step.what;
            EXPECT_EQ(CountedQuery(read), step.expected) << step.what;
            EXPECT_FALSE(read) << step.what << ": kept again after the change";
        }
    }
}

TEST_F(KeptEffectListing, OverrideOfTheMachineKeyIsSeenAndUndone) {
    const GUID echo = NewGuid(), blur = NewGuid();
    AddEffect(echo, "Echo");
    const std::vector<std::string> here = {Listed(echo, "Echo")};
    EXPECT_EQ(Query(), here);

    // Another stand-in for HKLM, with other effects: no notification of the
    // first one fires, yet HKLM now means another key.
    qx::UniqueHKey other;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Elsewhere", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, other.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, other.get()), ERROR_SUCCESS);
    EXPECT_EQ(Query(), std::vector<std::string>{"no reply"}) << "the other key has no effects yet";
    AddEffect(blur, "Blur");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(blur, "Blur")});

    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, machineScratch()), ERROR_SUCCESS);
    bool read = false;
    EXPECT_EQ(CountedQuery(read), here);
    EXPECT_TRUE(read);
}

TEST_F(KeptEffectListing, KeyDeletedAndMadeAgainIsReadAgain) {
    const GUID echo = NewGuid(), blur = NewGuid();
    AddEffect(echo, "Echo");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo")});

    RegInOtherProcess("delete " + Real(kRoot) + " /f");
    EXPECT_EQ(Query(), std::vector<std::string>{"no reply"});
    AddInOtherProcess(blur, "Blur");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(blur, "Blur")});

    // An empty "Component Installed" is no category: it is not kept, so the
    // key going (which notifies nobody while it is empty) and coming back
    // with effects is seen.
    RegInOtherProcess("delete " + Real(kRoot) + " /f");
    RegInOtherProcess("add " + Real(kRoot) + " /f");
    EXPECT_EQ(Query(), std::vector<std::string>{"no reply"});
    RegInOtherProcess("delete " + Real(kRoot) + " /f");
    AddInOtherProcess(echo, "Echo");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo")});
}

// Where the system refuses the thread-agnostic flag, the notification is
// asked for again without it, from the querying thread. When that thread
// ends, the system's signal makes the next query read the listing again: a
// change made after it, which no notification reports any more, is seen.
TEST_F(KeptEffectListing, SystemThatTiesNotificationsToThreadsStillSeesEveryChange) {
    const GUID echo = NewGuid();
    AddEffect(echo, "Echo");
    qxtest::FaultSeam seam;
    ThreadTiedNotifications olderSystem(seam);
    auto categoryReads = [&seam] { return seam.Calls("RegEnumKeyExW"); };

    std::vector<std::string> first, repeated;
    int readsBetween = -1;
    DWORD worker = 0;
    std::thread host([&] {
        worker = GetCurrentThreadId();
        first = Query();
        const int before = categoryReads();
        repeated = Query();
        readsBetween = categoryReads() - before;
    });
    host.join();
    EXPECT_EQ(first, std::vector<std::string>{Listed(echo, "Echo")});
    EXPECT_EQ(repeated, first);
    EXPECT_EQ(readsBetween, 0) << "kept on such a system too";
    EXPECT_GE(ThreadTiedNotifications::Refused(), 1);
    EXPECT_EQ(ThreadTiedNotifications::RegisteringThreads(), std::vector<DWORD>(2, worker))
        << "the key's notification and its category's";

    ThreadTiedNotifications::ThreadEnded(worker);
    RegInOtherProcess("add " + Real(kRoot + "\\" + GuidText(echo)) + " /ve /d Echo2 /f");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo2")});
    const int before = categoryReads();
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo2")});
    EXPECT_EQ(categoryReads(), before) << "kept again, watched from this thread";
    EXPECT_EQ(ThreadTiedNotifications::RegisteringThreads(), std::vector<DWORD>(2, GetCurrentThreadId()));
}

// An empty category can be deleted without a notification of its entries:
// made again with an effect, it is another key, and its entries are read.
TEST_F(KeptEffectListing, CategoryMadeAgainIsReadAgain) {
    RegInOtherProcess("add " + Real(kCategory) + " /f");
    EXPECT_EQ(Query(), std::vector<std::string>{});
    RegInOtherProcess("delete " + Real(kCategory) + " /f");
    const GUID echo = NewGuid();
    AddInOtherProcess(echo, "Echo");
    EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo")});
}

// Entries made with the native calls that the 8-bit enumeration spells as
// the effect's own entry: "{...}\0junk" and one with a full-width letter.
// Either beside the real entry would list the effect twice.
TEST_F(KeptEffectListing, EntryThatOnlySpellsLikeAnEffectIsNotListed) {
    std::string text = GuidText(NewGuid());
    text[1] = 'A';
    const std::wstring wide(text.begin(), text.end());
    GUID echo;
    ASSERT_EQ(IIDFromString(wide.c_str(), &echo), S_OK);
    AddEffect(echo, "Echo");
    std::wstring fullWidth = wide;
    fullWidth[1] = L'\xFF21';  // FULLWIDTH LATIN CAPITAL LETTER A
    const std::wstring names[] = {wide + std::wstring(1, L'\0') + L"junk", fullWidth};
    for (const std::wstring& name : names) {
        qxtest::NativeKeys native;
        ASSERT_TRUE(native.Key(HKEY_LOCAL_MACHINE, kCategory, name));
        EXPECT_EQ(Query(), std::vector<std::string>{Listed(echo, "Echo")}) << name.size() << " characters";
    }
}

// The changes that a kept listing once missed: what the platform does not
// signal (a rename, a DACL), or signals only for a key a link leads away
// from. Each is made after a query whose listing is kept, and the next query
// must answer what a read of the registry answers. On this system as it is,
// and on one that signals security changes (Windows).
enum class System { kThisOne, kSignallingSecurity };
void PrintTo(System system, std::ostream* out) {
    *out << (system == System::kThisOne ? "this system" : "a system that signals security changes");
}

class StaleChange : public KeptEffectListing, public ::testing::WithParamInterface<std::tuple<System, int>> {
public:
    struct Case {
        const char* name;
        void (*arrange)(StaleChange&);
        void (*change)(StaleChange&);
        // What a read of the registry lists before the change and after it.
        std::vector<std::string> (*before)(StaleChange&);
        std::vector<std::string> (*after)(StaleChange&);
        // Undoes the change, where the listing should then be as before.
        void (*undo)(StaleChange&);
    };
    static const std::vector<Case>& Cases();

protected:
    void TearDown() override {
        denied_.clear();
        native_.reset();
        KeptEffectListing::TearDown();
    }

    void DenyRead(const std::string& path) {
        denied_.push_back(std::make_unique<DeniedRead>(path));
        SecurityChanged(denied_.back()->key());
    }
    void AllowReadAgain() {
        denied_.back()->Restore();
        SecurityChanged(denied_.back()->key());
    }
    void SecurityChanged(HKEY key) {
        if (std::get<0>(GetParam()) == System::kSignallingSecurity) SecuritySignallingSystem::SecurityChanged(key);
    }
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    static std::vector<std::string> Sorted(std::vector<std::string> listed) {
        std::sort(listed.begin(), listed.end());
        return listed;
    }
    std::vector<std::string> EchoAndBlur() { return {Listed(echo_, "Echo"), Listed(blur_, "Blur")}; }
    void AddEchoAndBlur() {
        AddEffect(echo_, "Echo");
        AddEffect(blur_, "Blur");
    }

    // Wine 8 corrupts a key's list of subkeys when one is renamed to a name
    // that sorts right after its own (the renamed key is listed twice, its
    // neighbour is lost, and deleting the tree then never ends, which stops
    // the whole wineserver): the entry's new name sorts before the old one.
    static GUID WithFirstDigit(GUID id, unsigned long digit) {
        id.Data1 = (id.Data1 & 0x0FFFFFFFUL) | (digit << 28);
        return id;
    }
    const GUID echo_ = NewGuid(), blur_ = WithFirstDigit(NewGuid(), 0xF), fade_ = WithFirstDigit(NewGuid(), 0x0);
    std::optional<qxtest::NativeKeys> native_{std::in_place};
    std::vector<std::unique_ptr<DeniedRead>> denied_;
};

const std::vector<StaleChange::Case>& StaleChange::Cases() {
    static const std::vector<Case> cases = {
        {"ComponentKeyLinkTargetRenamed",
         [](StaleChange& t) {
             qxtest::WriteString(HKEY_LOCAL_MACHINE, "Elsewhere\\Echo", nullptr, "Echo");
             t.AddEffect(t.echo_, nullptr);
             t.native_->Link(HKEY_LOCAL_MACHINE, kRoot, GuidText(t.echo_), HKEY_LOCAL_MACHINE, "Elsewhere\\Echo");
             t.AddEffect(t.blur_, "Blur");
         },
         [](StaleChange&) { qxtest::WriteString(HKEY_LOCAL_MACHINE, "Elsewhere\\Echo", nullptr, "Echo2"); },
         [](StaleChange& t) { return t.EchoAndBlur(); },
         [](StaleChange& t) { return std::vector<std::string>{Listed(t.echo_, "Echo2"), Listed(t.blur_, "Blur")}; },
         nullptr},
        {"ComponentKeyDeniedReading", [](StaleChange& t) { t.AddEchoAndBlur(); },
         [](StaleChange& t) { t.DenyRead(t.ComponentKey(t.blur_)); },
         [](StaleChange& t) { return t.EchoAndBlur(); },
         // The effect is still listed, with the name that cannot be read empty.
         [](StaleChange& t) { return std::vector<std::string>{Listed(t.echo_, "Echo"), Listed(t.blur_, "")}; },
         [](StaleChange& t) { t.AllowReadAgain(); }},
        {"CategoryDeniedReading", [](StaleChange& t) { t.AddEchoAndBlur(); },
         [](StaleChange& t) { t.DenyRead(kCategory); }, [](StaleChange& t) { return t.EchoAndBlur(); },
         [](StaleChange&) { return std::vector<std::string>{"no reply"}; },
         [](StaleChange& t) { t.AllowReadAgain(); }},
        {"CategoryEntryRenamed",
         [](StaleChange& t) {
             t.AddEchoAndBlur();
             qxtest::WriteString(HKEY_LOCAL_MACHINE, t.ComponentKey(t.fade_), nullptr, "Fade");
         },
         [](StaleChange& t) {
             qx::UniqueHKey category;
             ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCategory.c_str(), 0, KEY_ALL_ACCESS, category.put()),
                       ERROR_SUCCESS);
             ASSERT_EQ(RegRenameKey(category.get(), Wide(GuidText(t.blur_)).c_str(), Wide(GuidText(t.fade_)).c_str()),
                       ERROR_SUCCESS);
         },
         [](StaleChange& t) { return t.EchoAndBlur(); },
         [](StaleChange& t) { return std::vector<std::string>{Listed(t.echo_, "Echo"), Listed(t.fade_, "Fade")}; },
         nullptr},
        // The category is a link to a link outside "Component Installed",
        // which is moved to another category.
        {"CategoryLinkedThroughALinkThatMoves",
         [](StaleChange& t) {
             qxtest::WriteString(HKEY_LOCAL_MACHINE, "Elsewhere\\One\\" + GuidText(t.echo_), nullptr, "");
             qxtest::WriteString(HKEY_LOCAL_MACHINE, "Elsewhere\\Two\\" + GuidText(t.blur_), nullptr, "");
             qxtest::WriteString(HKEY_LOCAL_MACHINE, t.ComponentKey(t.echo_), nullptr, "Echo");
             qxtest::WriteString(HKEY_LOCAL_MACHINE, t.ComponentKey(t.blur_), nullptr, "Blur");
             t.native_->Link(HKEY_LOCAL_MACHINE, "Elsewhere", "Hop", HKEY_LOCAL_MACHINE, "Elsewhere\\One");
             qx::UniqueHKey elsewhere;
             ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Elsewhere", 0, KEY_READ, elsewhere.put()), ERROR_SUCCESS);
             t.native_->Link(HKEY_LOCAL_MACHINE, qxtest::kCategoryRoot, qxtest::kEffectCategory,
                             qxtest::NativeKeyName(elsewhere.get()) + L"\\Hop");
         },
         [](StaleChange& t) {
             t.native_->Retarget(HKEY_LOCAL_MACHINE, "Elsewhere", "Hop", HKEY_LOCAL_MACHINE, "Elsewhere\\Two");
         },
         [](StaleChange& t) { return std::vector<std::string>{Listed(t.echo_, "Echo")}; },
         [](StaleChange& t) { return std::vector<std::string>{Listed(t.blur_, "Blur")}; }, nullptr},
    };
    return cases;
}

TEST_P(StaleChange, IsSeenByTheNextQuery) {
    const Case& c = Cases()[std::get<1>(GetParam())];
    qxtest::FaultSeam seam;
    std::optional<SecuritySignallingSystem> windows;
    if (std::get<0>(GetParam()) == System::kSignallingSecurity) windows.emplace(seam);
    c.arrange(*this);
    EXPECT_EQ(Query(), Sorted(c.before(*this)));
    const int reads = seam.Calls("RegEnumKeyExW");
    EXPECT_EQ(Query(), Sorted(c.before(*this)));
    EXPECT_EQ(seam.Calls("RegEnumKeyExW"), reads) << "kept: the category's entries are not read again";
    c.change(*this);
    EXPECT_EQ(Query(), Sorted(c.after(*this))) << c.name;
    if (c.undo) {
        c.undo(*this);
        EXPECT_EQ(Query(), Sorted(c.before(*this))) << c.name << ", undone";
    }
}

INSTANTIATE_TEST_SUITE_P(KeptEffectListing, StaleChange,
                         ::testing::Combine(::testing::Values(System::kThisOne, System::kSignallingSecurity),
                                            ::testing::Range(0, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<System, int>>& info) {
                             return std::string(std::get<0>(info.param) == System::kThisOne ? "ThisSystem_"
                                                                                             : "SignallingSecurity_") +
                                    StaleChange::Cases()[std::get<1>(info.param)].name;
                         });

// A host turns the kept listing off with a value of the library's own
// component key; every query then reads the registry again. Another process
// changes the value while a listing is kept.
TEST_F(KeptEffectListing, HostTurnsTheKeptListingOffWithTheLibrarysOwnValue) {
    const GUID echo = NewGuid();
    AddEffect(echo, "Echo");
    const std::vector<std::string> listed = {Listed(echo, "Echo")};
    const std::string value = Real(qxtest::ComponentKey(qxtest::kModuleClassIdText)) + " /v \"" +
                              qxtest::kKeepEffectListingValue + "\"";
    bool read = false;
    EXPECT_EQ(CountedQuery(read), listed);
    const struct {
        const char* what;
        std::string command;
        bool kept;
    } steps[] = {
        {"turned off", "add " + value + " /t REG_DWORD /d 0 /f", false},
        {"turned on", "add " + value + " /t REG_DWORD /d 1 /f", true},
        {"turned off again", "add " + value + " /t REG_DWORD /d 0 /f", false},
        {"the value removed", "delete " + value + " /f", true},
    };
    for (const auto& step : steps) {
        RegInOtherProcess(step.command);
        EXPECT_EQ(CountedQuery(read), listed) << step.what;
        EXPECT_TRUE(read) << step.what << ": read after the change";
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(CountedQuery(read), listed) << step.what;
            EXPECT_EQ(read, !step.kept) << step.what;
        }
    }
}

}  // namespace
