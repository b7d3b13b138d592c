/*
 * Builds a filter category in the registry and times how long the system's device enumerator takes
 * to list it. The parent grows the category, then starts its own executable with the category's
 * identifier and filter count. The child lists the category, checks the names against EffectName
 * and prints one line, which the parent parses and checks again. The two processes share only the
 * registry, the command line and that line, so its format must match on both sides.
 */
#include "bench/device_enumerator_peer.h"

#include "bench/child_output.h"
#include "bench/effect_names.h"
#include "bench/stopwatch.h"
#include "common/com_ptr.h"

#include <strmif.h>
#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

LONG SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// Clears the variant on every way out of a loop pass, including the early continue, so the string
// that Read allocates is freed each time.
struct VariantOwner {
    VARIANT value;
    VariantOwner() { VariantInit(&value); }
    ~VariantOwner() { VariantClear(&value); }
};

// The FriendlyNames of the category's first `limit` filters, in the enumerator's order.
std::vector<std::string> ListFriendlyNames(ICreateDevEnum* enumerator, const CLSID& category, int limit) {
    // An empty category makes CreateClassEnumerator return S_FALSE, a success code that comes with
    // no enumerator. That is why the result is compared with S_OK instead of being tested with
    // FAILED.
    std::vector<std::string> names;
    qx::ComPtr<IEnumMoniker> monikers;
    if (enumerator->CreateClassEnumerator(category, monikers.put(), 0) != S_OK) return names;
    // Counts monikers tried, not names kept: one whose name can't be read still uses up a place,
    // and the result is shorter by one.
    for (int listed = 0; listed < limit; ++listed) {
        qx::ComPtr<IMoniker> moniker;
        if (monikers.get()->Next(1, moniker.put(), nullptr) != S_OK) break;
        qx::ComPtr<IPropertyBag> bag;
        if (FAILED(
                moniker.get()->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.put()))))
            continue;
        VariantOwner name;
        V_VT(&name.value) = VT_BSTR;
        if (FAILED(bag.get()->Read(L"FriendlyName", &name.value, nullptr)) || V_VT(&name.value) != VT_BSTR) continue;
        char text[256];
        // A name that doesn't fit the buffer converts to 0 and is left out, which the child's
        // check then reports as a mismatch.
        if (WideCharToMultiByte(CP_ACP, 0, V_BSTR(&name.value), -1, text, sizeof text, nullptr, nullptr) > 0)
            names.emplace_back(text);
    }
    return names;
}

bool ParseGuid(const char* text, CLSID& guid) {
    wchar_t wide[64];
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64) > 0 && SUCCEEDED(CLSIDFromString(wide, &guid));
}

}  // namespace

// The text is stored only once the Instance key exists. Until then ok() is false, GrowTo refuses
// to work and the destructor deletes nothing.
DeviceEnumeratorCategory::DeviceEnumeratorCategory(qxtest::ScratchRegistry& isolation) : isolation_(isolation) {
    CLSID category;
    if (FAILED(CoCreateGuid(&category))) return;
    const std::string text = GuidText(category);
    qx::UniqueHKey key;
    if (isolation_.CreateRealClassesKey("CLSID\\" + text + "\\Instance", key) != ERROR_SUCCESS) return;
    categoryText_ = text;
}

DeviceEnumeratorCategory::~DeviceEnumeratorCategory() {
    if (ok()) isolation_.DeleteRealClassesTree("CLSID\\" + categoryText_);
}

// Adds only what is missing: after GrowTo(100), GrowTo(1000) writes filters 100 to 999, and a
// smaller count changes nothing. filters_ moves on only when a filter's key and both values are
// written, so a call after a failure resumes at the same filter.
bool DeviceEnumeratorCategory::GrowTo(int count) {
    if (!ok()) return false;
    for (; filters_ < count; ++filters_) {
        const std::string filter = GuidText(EffectClassId(filters_));
        qx::UniqueHKey key;
        // Where a filter mapper puts a filter of a category, with the values it writes.
        if (isolation_.CreateRealClassesKey("CLSID\\" + categoryText_ + "\\Instance\\" + filter, key) !=
                ERROR_SUCCESS ||
            SetText(key.get(), "FriendlyName", EffectName(filters_)) != ERROR_SUCCESS ||
            SetText(key.get(), "CLSID", filter) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

double TimeListingInChild(const DeviceEnumeratorCategory& category) {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A length of MAX_PATH means the path was cut off and can't be used to start the child.
    if (length == 0 || length >= MAX_PATH) return -1;
    std::string command = std::string("\"") + self + "\" " + kDeviceEnumeratorChildSwitch + " " +
                          category.categoryText() + " " + std::to_string(category.filters());

    // Its exit code is not the verdict: the line it prints is.
    std::string output;
    (void)RunChild(command, &output, ChildErrors::kPassedOn);

    int names = -1;
    double microseconds = -1;
    char verdict[16] = "";
    // All three fields must be read; a child that printed nothing, or stopped early, gives -1. The
    // width 15 leaves room for the null in verdict.
    if (std::sscanf(output.c_str(), "listed %d %lf %15s", &names, &microseconds, verdict) != 3) return -1;
    if (names != category.filters() || std::string(verdict) != "ok") return -1;
    return microseconds;
}

// Returns 2 for an unreadable category and 1 when there is no enumerator. A mismatch still returns
// 0, as the printed line carries it. COM must already be initialized on this thread.
int RunDeviceEnumeratorChild(const char* categoryText, const char* countText) {
    CLSID category;
    if (!ParseGuid(categoryText, category)) return 2;
    const int expected = std::atoi(countText);
    qx::ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(enumerator.put()))))
        return 1;
    // Loads and warms what the enumerator needs, leaving few handles behind.
    ListFriendlyNames(enumerator.get(), category, 100);

    Stopwatch watch;
    // One more than expected is asked for, so that a surplus shows: with 100 expected and 101
    // present, 101 names come back and the sizes differ.
    std::vector<std::string> names = ListFriendlyNames(enumerator.get(), category, expected + 1);
    const double elapsed = watch.ElapsedMicroseconds();

    // The enumerator's order need not follow the index. EffectName pads its number with zeros, so
    // sorting as text restores index order up to 99999. It happens after the clock is read and
    // costs the result nothing.
    std::sort(names.begin(), names.end());
    bool same = static_cast<int>(names.size()) == expected;
    for (int i = 0; same && i < expected; ++i) same = names[i] == EffectName(i);
    std::printf("listed %d %.1f %s\n", static_cast<int>(names.size()), elapsed, same ? "ok" : "mismatch");
    return 0;
}

}  // namespace bench
