#include "qxreg/framework_record.h"

namespace qxreg {

FrameworkRecord ReadFrameworkRecord(const CLSID& classId) {
    return FrameworkRecord{ReadComponentText(classId, "Class Name"), ReadComponentText(classId, "File")};
}

}  // namespace qxreg
