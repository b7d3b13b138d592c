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

bool RunsUnderWow64() {
    // Asked once: doctor asks for every module it resolves.
    static const bool wow64 = [] {
        BOOL answer = FALSE;
        return IsWow64Process(GetCurrentProcess(), &answer) && answer;
    }();
    return wow64;
}

bool SystemHasView(RegistryView view) {
    return view == kOwnView || view == RegistryView::k32Bit || RunsUnderWow64();
}

}  // namespace qxreg
