// The component registry's layout written out by hand. Tests arrange and
// inspect keys with these, never with the product's own layout constants, so
// a wrong word in the product shows up as a failure instead of agreeing with
// itself.
#pragma once

#include <string>

namespace qxtest {

// Relative to HKEY_LOCAL_MACHINE (and HKEY_CURRENT_USER for the per-user parts).
inline const std::string kVendorKey = "SOFTWARE\\Lorvane";
inline const std::string kComponentRoot = "SOFTWARE\\Lorvane\\Component Installed";
inline const std::string kCategoryRoot = "SOFTWARE\\Lorvane\\Component Installed\\Category";

inline constexpr char kEffectCategory[] = "CATEGORY_Effect";

// The library's own component record.
inline constexpr char kModuleClassIdText[] = "{C4BE065D-CD80-4D8B-82D9-913EA8544B54}";
// Its REG_DWORD value that turns the kept effect listing off when 0.
inline constexpr char kKeepEffectListingValue[] = "Keep Effect Listing";

// kComponentRoot\{class identifier text}
inline std::string ComponentKey(const std::string& classIdText) { return kComponentRoot + "\\" + classIdText; }

// kCategoryRoot\category\{class identifier text}
inline std::string CategoryEntry(const std::string& category, const std::string& classIdText) {
    return kCategoryRoot + "\\" + category + "\\" + classIdText;
}

}  // namespace qxtest
