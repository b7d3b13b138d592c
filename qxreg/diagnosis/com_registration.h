// How COM itself sees a class the effect manager makes through COM (an
// effect with no "Class Name" it reads): the class's key under
// HKEY_CLASSES_ROOT\CLSID, its InprocServer32 module and its threading
// model. Read where COM reads, which the tool's test sandbox does not
// redirect.
#pragma once

#include "qxreg/diagnosis/finding.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qxreg {

struct ComRegistration {
    bool classKey = false;         // HKEY_CLASSES_ROOT\CLSID\{...} exists
    bool inprocKey = false;        // ...\InprocServer32 exists
    DWORD serverType = REG_NONE;   // of its default value; REG_NONE when it has none
    std::string server;            // that value as stored
    std::string serverFile;        // the file it leads to; empty when there is none
    bool threadingSet = false;     // a ThreadingModel value exists
    DWORD threadingType = REG_NONE;
    std::string threadingModel;
};

ComRegistration ReadComRegistration(const CLSID& classId);

// What would keep COM from making it in-process; the subject is left to the caller.
std::vector<Finding> CheckComRegistration(const CLSID& classId, const ComRegistration& registration);

}  // namespace qxreg
