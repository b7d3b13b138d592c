// The component registry's layout: the keys, value names and capacities that
// the library and the tool both depend on. Tests spell these out by hand
// (testing/registry_layout_literals.h) as their independent check.
#pragma once

#include <windows.h>

#include <cstddef>

namespace qx {

// Keys relative to HKEY_LOCAL_MACHINE (the per-user parts of a component,
// its object maps and settings, relative to HKEY_CURRENT_USER too), written
// without a final backslash.
inline constexpr char kVendorKey[] = "SOFTWARE\\Lorvane";
inline constexpr char kComponentRoot[] = "SOFTWARE\\Lorvane\\Component Installed";
inline constexpr char kCategoryRoot[] = "SOFTWARE\\Lorvane\\Component Installed\\Category";
// The component root's own name, below kVendorKey.
inline constexpr const char* kComponentRootName = kComponentRoot + sizeof kVendorKey;
// The categories' key below the component root, as in kCategoryRoot.
inline constexpr char kCategoryKey[] = "Category";

// Below a component's key.
inline constexpr char kObjectKey[] = "Object";
inline constexpr char kUserSettingsKey[] = "User Settings";
inline constexpr char kDefaultSettingsKey[] = "Default Settings";
inline constexpr char kObjectMapKey[] = "Object ID Map";

// Values of a component's key.
inline constexpr char kFileValue[] = "File";
inline constexpr char kClassNameValue[] = "Class Name";
inline constexpr char kCountValue[] = "RefCount";
// Of the library's own component key (kModuleClassId): a REG_DWORD of 0
// turns the effect manager's kept listing off.
inline constexpr char kKeepEffectListingValue[] = "Keep Effect Listing";

// The category whose members the effect manager offers.
inline constexpr char kEffectCategory[] = "CATEGORY_Effect";

// The effect manager reads "Class Name" and "File" into buffers of this size.
inline constexpr std::size_t kEffectValueCapacity = 260;

// Registry key paths are composed in this many characters.
inline constexpr std::size_t kKeyPathCapacity = 1024;

// The library's own component record: {C4BE065D-CD80-4D8B-82D9-913EA8544B54}.
inline constexpr CLSID kModuleClassId = {0xC4BE065D, 0xCD80, 0x4D8B, {0x82, 0xD9, 0x91, 0x3E, 0xA8, 0x54, 0x4B, 0x54}};

}  // namespace qx
