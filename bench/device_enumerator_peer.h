// The peer a host would otherwise use to list filters: the System Device
// Enumerator over a DirectShow filter category of our own, reading each
// FriendlyName through the moniker's property bag.
//
// Wine's device enumerator leaves one registry handle open per filter it
// lists. Thousands of them slow every later registry call of the process
// that holds them, ours included, so each timed listing runs in a fresh child
// process (fxbench itself), which warms up on the first hundred filters of
// the category and then lists all of it once.
#pragma once

#include "testing/scratch/scratch_registry.h"

#include <string>

namespace bench {

// A category registered where the device enumerator looks, in the real
// HKLM\Software\Classes (CLSID\{category}\Instance\{filter}), removed again
// with the object.
class DeviceEnumeratorCategory {
public:
    explicit DeviceEnumeratorCategory(qxtest::ScratchRegistry& isolation);
    ~DeviceEnumeratorCategory();

    DeviceEnumeratorCategory(const DeviceEnumeratorCategory&) = delete;
    DeviceEnumeratorCategory& operator=(const DeviceEnumeratorCategory&) = delete;

    bool ok() const { return !categoryText_.empty(); }
    const std::string& categoryText() const { return categoryText_; }
    int filters() const { return filters_; }

    // Registers filters until the category holds `count`, named as the
    // effects of the same index are.
    bool GrowTo(int count);

private:
    qxtest::ScratchRegistry& isolation_;
    std::string categoryText_;
    int filters_ = 0;
};

// Lists `category` in a child process; the listing's time in microseconds,
// or a negative number when the child failed or did not list exactly the
// category's filters.
double TimeListingInChild(const DeviceEnumeratorCategory& category);

// The child's side: `fxbench --device-enumerator-child CATEGORY COUNT`.
// Prints "listed <names> <microseconds> <ok|mismatch>".
int RunDeviceEnumeratorChild(const char* category, const char* count);

constexpr char kDeviceEnumeratorChildSwitch[] = "--device-enumerator-child";

}  // namespace bench
