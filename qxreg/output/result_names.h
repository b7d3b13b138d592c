// Result codes shown as "QXINTRFC_NOT_FOUND (5)", from one table.
#pragma once

#include "QXServices.h"

#include <string>

namespace qxreg {

// "QXINTRFC_NOT_FOUND (5)"; a value outside the table is shown by number.
std::string ResultName(QXINTRFCRESULT result);
// What the code means, in a few words ("not found").
const char* ResultMeaning(QXINTRFCRESULT result);

// A value returned by DllRegisterServer/DllUnregisterServer: the product's
// modules return a QXINTRFCRESULT, other COM servers an HRESULT.
std::string RegistrationResultName(HRESULT value);

}  // namespace qxreg
