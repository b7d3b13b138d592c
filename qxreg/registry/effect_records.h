// The installed effects as the effect manager lists them and reads them, in
// one open of each component key: the effect category's members in
// QXEnumComponents order, each with the friendly name the effect manager's
// query gives (a REG_SZ text of at most 255 characters, else empty) and the
// "Class Name" and "File" it reads to make the filter (REG_SZ texts).
#pragma once

#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/framework_record.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

struct EffectRecord {
    CLSID classId;
    std::string name;
    FrameworkRecord record;
};

struct EffectRecords {
    QXINTRFCRESULT result = QXINTRFC_NOT_FOUND;  // of the category's enumeration
    std::vector<EffectRecord> effects;
};

EffectRecords ReadEffectRecords();

}  // namespace qxreg
