/*
 * Installs a sample in two steps, the library's component record first and then "Class Name" under
 * the key path the library reports for it, and stops at the first result that is not QXINTRFC_OK,
 * returning it.
 */
#include "samples/common/sample_module.h"

#include "QXServices.h"

namespace samples {

HRESULT RegisterSample(HMODULE module) {
    const SampleEffect& sample = kThisSample;
    QXINTRFCRESULT result =
        QXRegisterServer(module, sample.classId, sample.friendlyName, "CATEGORY_Effect", nullptr, nullptr);
    if (result != QXINTRFC_OK) return result;
    char keyPath[1024];
    DWORD needed = 0;
    result = QXQueryRegistrySubKeyNameForComponent(sample.classId, keyPath, sizeof keyPath, &needed);
    if (result != QXINTRFC_OK) return result;
    return QXSetRegistryStringValueData(HKEY_LOCAL_MACHINE, keyPath, "Class Name", sample.className);
}

HRESULT UnregisterSample() { return QXUnregisterServer(kThisSample.classId, "CATEGORY_Effect", nullptr, nullptr); }

}  // namespace samples
