// The registry's views. On 64-bit Windows HKEY_LOCAL_MACHINE\SOFTWARE has two:
// the one 64-bit processes see and the one 32-bit processes see (which the
// platform keeps below WOW6432Node); a process loads only modules of its own
// architecture, so each view is what the hosts of its architecture list and
// create. The library reads the view of the process it is loaded in, so the
// tool reads a view through the library only in a process of that view's
// architecture: the other view's work goes to the other architecture's qxreg.
#pragma once

#include <optional>
#include <string>

namespace qxreg {

enum class RegistryView { k32Bit, k64Bit };

// The view of this build's processes, which the library reads here.
constexpr RegistryView kOwnView = sizeof(void*) == 8 ? RegistryView::k64Bit : RegistryView::k32Bit;

constexpr RegistryView OtherView(RegistryView view) {
    return view == RegistryView::k64Bit ? RegistryView::k32Bit : RegistryView::k64Bit;
}

// 32 or 64, as --view and the JSON documents give it.
unsigned ViewBits(RegistryView view);
// "32-bit" or "64-bit": the view, and the architecture of its processes.
const char* ViewWords(RegistryView view);
// "(32-bit view)", for the ends of summary lines.
std::string ViewNote();

// "32" or "64"; nothing for any other text.
std::optional<RegistryView> ParseView(const std::string& text);

// Whether this is a 32-bit process on 64-bit Windows (IsWow64Process).
bool RunsUnderWow64();

// Whether the system has the view at all: 32-bit Windows has only the
// 32-bit one (IsWow64Process tells a 32-bit process on 64-bit Windows).
bool SystemHasView(RegistryView view);

}  // namespace qxreg
