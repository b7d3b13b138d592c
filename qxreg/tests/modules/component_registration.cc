/*
 * Registers and unregisters the test component through the library, with both calls naming the
 * same class and category so that removal matches what registration wrote.
 */
#include "qxreg/tests/modules/component_module.h"

#include "QXServices.h"
#include "qxreg/tests/modules/test_class_ids.h"

namespace qxregtest {

HRESULT RegisterComponent(HMODULE module) {
    return QXRegisterServer(module, kComponentModuleClassId, "Tool Test Component", "CATEGORY_ToolTest", nullptr,
                            nullptr);
}

HRESULT UnregisterComponent() {
    return QXUnregisterServer(kComponentModuleClassId, "CATEGORY_ToolTest", nullptr, nullptr);
}

}  // namespace qxregtest
