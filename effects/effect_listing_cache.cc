#include "effects/effect_listing_cache.h"

#include "common/proc_address.h"
#include "common/unique_handle.h"
#include "common/registry_layout.h"

#include <winternl.h>

#include <memory>
#include <mutex>

namespace qx {
namespace effect_listing_cache {
namespace {

// The notification outlives the thread that asked for it (Windows 8 and
// later). Older systems refuse the flag; asked for again without it, the
// notification ends with the querying thread, and the system then signals
// the event, so a thread's end only costs a rebuild.
constexpr DWORD kThreadAgnostic = 0x10000000L;
constexpr DWORD kChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
// Of the category's entries. Watched as a tree: Wine signals a renamed key
// to the watches of the keys above it, not to its parent's own.
constexpr DWORD kEntryChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_SECURITY;

// NtCompareObjects is not in every system's ntdll (Windows 10 and later):
// without it no listing is kept.
using CompareObjectsFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE);

// Wine (its ntdll exports wine_get_version) signals no change of a key's
// security, whatever the notification asks for, and a DACL set on a key
// changes nothing that a cheaper query than an open sees (its last-write
// time, its parent's). A kept name would then outlive a DACL that denies
// reading it, so where security changes go unsignalled each component key
// is opened on every query as a read opens it; the entries are still kept.
bool SecurityChangesSignalled() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr;
}

// The host's setting, "Keep Effect Listing" of the library's own component
// key: a REG_DWORD of 0 turns the kept listing off. The key is opened as
// itself, so that no link's far end can change the setting unseen.
bool KeptByHost(HKEY componentRoot, REGSAM view) {
    UniqueHKey key;
    if (RegOpenKeyExA(componentRoot, ClassIdKeyName(kModuleClassId).text, REG_OPTION_OPEN_LINK,
                      KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return true;
    DWORD value = 1, type = REG_NONE, size = sizeof value;
    if (RegQueryValueExA(key.get(), kKeepEffectListingValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return true;
    return value != 0;
}

LONG ListUncached(REGSAM view, Effects& effects) {
    auto read = std::make_shared<std::vector<ListedEffect>>();
    LONG rc = ListEffects(HKEY_LOCAL_MACHINE, kComponentRoot, view, *read);
    effects = std::move(read);
    return rc;
}

// Asks for the event to be signalled at the next change below `key`
// (`subtree`) or of its subkeys (not), as a thread-agnostic notification
// where the system has one.
bool Notify(HKEY key, BOOL subtree, DWORD changes, HANDLE event) {
    LONG rc = RegNotifyChangeKeyValue(key, subtree, changes | kThreadAgnostic, event, TRUE);
    if (rc == ERROR_INVALID_PARAMETER) rc = RegNotifyChangeKeyValue(key, subtree, changes, event, TRUE);
    return rc == ERROR_SUCCESS;
}

// One registry view's listing. Two notifications keep it: one of any change
// below "Component Installed", one of the category's entries (a subkey of
// the category made, deleted or renamed). After a change that left the
// entries alone (a name, another component installed) only the names are
// read again, which spares the category's enumeration, a quarter of the
// reading. Each query also opens the category again through HKLM: what
// no notification tells (a DACL that now denies reading it, a link outside
// the tree that moved it) shows there. Names are read again on every query
// where a component key is a link (its far end is watched by nothing), and
// each component key is opened again where the system does not signal
// security changes.
class Listing {
public:
    explicit Listing(REGSAM view)
        : view_(view),
          compare_(ProcAddress<CompareObjectsFunction>(GetModuleHandleA("ntdll.dll"), "NtCompareObjects")),
          securitySignalled_(SecurityChangesSignalled()) {}

    LONG List(Effects& effects) {
        std::lock_guard<std::mutex> hold(lock_);
        Change change = kept_ ? Look() : kEverything;
        if (change == kNothing) {
            if (names_ != Names::kKept && listing_.use_count() > 1)
                listing_ = std::make_shared<std::vector<ListedEffect>>(*listing_);
            if (names_ == Names::kRead) ReadNames();
            if (names_ == Names::kAccessChecked) RecheckFriendlyNames(watched_.get(), view_, *listing_);
            effects = listing_;
            return ERROR_SUCCESS;
        }
        kept_ = false;
        // Read again into the old listing when no reply still holds it: its
        // texts' storage is reused (freeing ten thousand names one by one
        // costs about what reading them does). One still held is copied
        // when its entries are to be kept.
        if (listing_ && listing_.use_count() > 1)
            listing_ = change == kNames ? std::make_shared<std::vector<ListedEffect>>(*listing_) : nullptr;
        if (!listing_) listing_ = std::make_shared<std::vector<ListedEffect>>();
        // "Component Installed" is opened again through HKEY_LOCAL_MACHINE
        // rather than the old handle watched again: confirming that the old
        // handle is still what HKLM leads to takes an open, a compare and a
        // close, where the new open and the old handle's close take two
        // requests. A key deleted while it was being read is read again as
        // it is now.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The setting is read once the watch is set, so that a change of
            // it is a change like any other.
            if (!WatchRoot() || !KeptByHost(watched_.get(), view_)) break;
            if (change == kNames && SameCategory(watched_.get())) {
                ReadNames();
                kept_ = true;
                effects = listing_;
                return ERROR_SUCCESS;
            }
            change = kEverything;
            LONG rc = RegOpenKeyExA(watched_.get(), EffectCategoryPath().c_str(), 0, KEY_READ | view_,
                                    category_.put());
            if (rc == ERROR_SUCCESS && !Notify(category_.get(), TRUE, kEntryChanges, entriesChanged_.get())) break;
            if (rc == ERROR_SUCCESS) rc = ListEntries(category_.get(), *listing_);
            if (rc == ERROR_SUCCESS) {
                ReadNames();
                kept_ = true;
                effects = listing_;
                return rc;
            }
            category_.reset();
            watched_.reset();
            if (rc != ERROR_KEY_DELETED) return rc;
        }
        category_.reset();
        watched_.reset();
        return ListUncached(view_, effects);
    }

private:
    enum Change { kNothing, kNames, kEverything };

    // Opens "Component Installed" through HKEY_LOCAL_MACHINE and asks to be
    // told of any change below it, before anything is read.
    bool WatchRoot() {
        watched_.reset();
        if (!compare_) return false;
        // Auto-reset: the check that sees a notification also consumes it.
        // One that comes from an old watch after that only costs a rebuild.
        for (UniqueKernelHandle* event : {&changed_, &entriesChanged_})
            if (!*event) event->reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (!changed_ || !entriesChanged_) return false;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComponentRoot, 0, KEY_READ | view_, watched_.put()) !=
            ERROR_SUCCESS)
            return false;
        if (!Notify(watched_.get(), TRUE, kChanges, changed_.get())) watched_.reset();
        return static_cast<bool>(watched_);
    }

    // The names of the listing's effects, read below the watched key, and
    // what keeping them takes.
    void ReadNames() {
        const bool noLink = ReadFriendlyNames(watched_.get(), view_, *listing_);
        names_ = !noLink ? Names::kRead : securitySignalled_ ? Names::kKept : Names::kAccessChecked;
    }

    // What changed since the listing was read. Both events are looked at in
    // one wait, the entries' first: when it has fired, the other one is
    // left set, and watching again resets it.
    Change Look() {
        const HANDLE events[2] = {entriesChanged_.get(), changed_.get()};
        const DWORD fired = WaitForMultipleObjects(2, events, FALSE, 0);
        if (fired == WAIT_OBJECT_0 + 1) return kNames;
        if (fired != WAIT_TIMEOUT) return kEverything;
        UniqueHKey now;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComponentRoot, 0, KEY_READ | view_, now.put()) != ERROR_SUCCESS)
            return kEverything;
        if (compare_(now.get(), watched_.get()) != 0) return kEverything;
        return SameCategory(now.get()) ? kNothing : kEverything;
    }

    // The watched category is still the one below `componentRoot` (not
    // deleted, made again, renamed or reached through a changed link) and
    // still opens for reading.
    bool SameCategory(HKEY componentRoot) {
        if (!category_) return false;
        UniqueHKey now;
        if (RegOpenKeyExA(componentRoot, EffectCategoryPath().c_str(), 0, KEY_READ | view_, now.put()) !=
            ERROR_SUCCESS)
            return false;
        return compare_(now.get(), category_.get()) == 0;
    }

    const REGSAM view_;
    const CompareObjectsFunction compare_;
    const bool securitySignalled_;
    std::mutex lock_;
    UniqueKernelHandle changed_, entriesChanged_;
    UniqueHKey watched_, category_;
    // Shared with the replies being made from it; its contents are what
    // was read last, valid while kept_.
    std::shared_ptr<std::vector<ListedEffect>> listing_;
    bool kept_ = false;
    // What the kept names need on a query with nothing signalled: nothing;
    // each key opened, for a DACL that goes unsignalled; or reading again,
    // behind a link whose far end nothing watches.
    enum class Names { kKept, kAccessChecked, kRead } names_ = Names::kKept;
};

// The listings of the two views, while effect managers live. Never
// destroyed: a manager released during process exit, after the module's
// statics are gone, still finds it; an unload at run time gives it back
// through Unloading instead.
struct Users {
    std::mutex lock;
    int count = 0;
    std::shared_ptr<Listing> listings[2];
};

Users& TheUsers() {
    static Users* users = new Users;
    return *users;
}

// One listing per view, however it is named: without a flag a process
// reads its own architecture's view.
int ViewIndex(REGSAM view) {
    if (view & KEY_WOW64_32KEY) return 0;
    if (view & KEY_WOW64_64KEY) return 1;
    return sizeof(void*) == 8 ? 1 : 0;
}

}  // namespace

void AddUser() {
    std::lock_guard<std::mutex> hold(TheUsers().lock);
    ++TheUsers().count;
}

void RemoveUser() {
    // Given back outside the lock: a listing may still be in use by a query
    // that holds its own reference.
    std::shared_ptr<Listing> released[2];
    {
        std::lock_guard<std::mutex> hold(TheUsers().lock);
        if (--TheUsers().count > 0) return;
        for (int i = 0; i < 2; ++i) released[i].swap(TheUsers().listings[i]);
    }
}

void Unloading() {
    Users* users = &TheUsers();
    {
        std::shared_ptr<Listing> released[2];
        std::lock_guard<std::mutex> hold(users->lock);
        for (int i = 0; i < 2; ++i) released[i].swap(users->listings[i]);
    }
    // Unloaded at run time, no manager outlives the module's code, so the
    // record of them goes too: a host loading the library again and again
    // would otherwise keep one (and its lock) per load.
    delete users;
}

LONG List(REGSAM view, Effects& effects) {
    std::shared_ptr<Listing> listing;
    {
        std::lock_guard<std::mutex> hold(TheUsers().lock);
        std::shared_ptr<Listing>& slot = TheUsers().listings[ViewIndex(view)];
        // Without an effect manager (none is counted) nothing is kept.
        if (TheUsers().count > 0 && !slot) slot = std::make_shared<Listing>(view);
        listing = slot;
    }
    if (!listing) return ListUncached(view, effects);
    return listing->List(effects);
}

}  // namespace effect_listing_cache
}  // namespace qx
