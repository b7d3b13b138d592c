// The test component module's registration, through the library.
#pragma once

#include <windows.h>

namespace qxregtest {

// kComponentModuleClassId as "Tool Test Component" in "CATEGORY_ToolTest".
HRESULT RegisterComponent(HMODULE module);
HRESULT UnregisterComponent();

}  // namespace qxregtest
