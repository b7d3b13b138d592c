/*
 * Builds the version lines for the running program and, if it is loaded in this process, for
 * EffectManager.dll. Each module handle is turned into a file path, and the version is read from
 * that file's resource; where that fails, a note takes the place of the number.
 */
#include "qxreg/output/version_info.h"

#include "qxreg/output/text_encoding.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace qxreg {
namespace {

std::wstring ModulePath(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it complete. Otherwise the buffer doubles and the call is
        // repeated.
        if (length < path.size()) return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

// "1.0.0.0" from the fixed part of the resource, or a note why there is none.
std::string FileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return "(no version resource)";
    std::vector<BYTE> data(size);
    // VerQueryValueW points this into the data buffer, so it is valid only as long as that buffer
    // lives.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed)
        return "(no version resource)";
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionLS)));
    return text;
}

}  // namespace

std::string VersionText() {
    std::string text = "qxreg " + FileVersion(ModulePath(nullptr)) + "\n";
    // This neither loads the library nor adds a reference, so the handle must not be freed.
    if (HMODULE library = GetModuleHandleW(L"EffectManager.dll")) {
        const std::wstring path = ModulePath(library);
        text += "EffectManager.dll " + FileVersion(path) + " (" + Utf8FromWide(path) + ")\n";
    }
    return text;
}

}  // namespace qxreg
