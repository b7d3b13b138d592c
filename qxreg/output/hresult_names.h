// HRESULTs by name and meaning, from one table: "0x80040154
// (REGDB_E_CLASSNOTREG: class not registered)".
#pragma once

#include <windows.h>

namespace qxreg {

struct HresultRow {
    HRESULT value;
    const char* name;     // the SDK's name
    const char* meaning;  // in a few words
};

// The row of a value, or null when the table has none.
const HresultRow* FindHresult(HRESULT value);

}  // namespace qxreg
