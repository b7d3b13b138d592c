// What doctor reads of one component's key, in one open of it: "Class Name"
// and "File" as the library reads them (REG_SZ texts), "RefCount" as it is
// stored, and the machine's object map below the key. The friendly name is
// read only where a finding shows it.
#pragma once

#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/framework_record.h"
#include "qxreg/registry/object_maps.h"

#include <windows.h>

#include <vector>

namespace qxreg {

struct StoredValue {
    LONG error = ERROR_FILE_NOT_FOUND;  // of opening the key or of reading the value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct ComponentRecord {
    FrameworkRecord framework;
    StoredValue count;
    ObjectMap machineMap;
};

ComponentRecord ReadComponentRecord(const CLSID& classId);

// A REG_SZ value of an open key as QXGetRegistryStringValueData reads it:
// the text up to its first terminator, which a stored text may lack.
TextRead ReadKeyText(HKEY key, const char* name);

}  // namespace qxreg
