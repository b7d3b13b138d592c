#include "qxreg/registry/registry_view.h"

#include <windows.h>

namespace qxreg {

unsigned ViewBits(RegistryView view) { return view == RegistryView::k64Bit ? 64 : 32; }

const char* ViewWords(RegistryView view) { return view == RegistryView::k64Bit ? "64-bit" : "32-bit"; }

std::string ViewNote() { return std::string("(") + ViewWords(kOwnView) + " view)"; }

std::optional<RegistryView> ParseView(const std::string& text) {
    if (text == "32") return RegistryView::k32Bit;
    if (text == "64") return RegistryView::k64Bit;
    return std::nullopt;
}

bool SystemHasView(RegistryView view) {
    if (view == kOwnView || view == RegistryView::k32Bit) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace qxreg
