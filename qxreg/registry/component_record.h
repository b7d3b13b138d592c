// What doctor reads of one component's key, in one open of it: the friendly
// name, "Class Name" and "File" as the library reads them (REG_SZ texts; the
// friendly name through the wide functions, in UTF-8, as it is only shown),
// and "RefCount" as it is stored.
#pragma once

#include "qxreg/registry/component_reads.h"
#include "qxreg/registry/framework_record.h"

#include <windows.h>

#include <vector>

namespace qxreg {

struct StoredValue {
    LONG error = ERROR_FILE_NOT_FOUND;  // of opening the key or of reading the value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct ComponentRecord {
    TextRead friendlyName;
    FrameworkRecord framework;
    StoredValue count;
};

ComponentRecord ReadComponentRecord(const CLSID& classId);

// A REG_SZ value of an open key as QXGetRegistryStringValueData reads it:
// the text up to its first terminator, which a stored text may lack.
TextRead ReadKeyText(HKEY key, const char* name);

}  // namespace qxreg
