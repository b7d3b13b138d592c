#include "qxreg/registry/framework_record.h"

#include "common/registry_layout.h"

namespace qxreg {

FrameworkRecord ReadFrameworkRecord(const CLSID& classId) {
    return FrameworkRecord{ReadComponentText(classId, qx::kClassNameValue), ReadComponentText(classId, qx::kFileValue)};
}

}  // namespace qxreg
