// Result codes shown as "QXINTRFC_NOT_FOUND (5)", from one table.
#pragma once

#include "QXServices.h"

#include <string>

namespace qxreg {

// "QXINTRFC_NOT_FOUND (5)"; a value outside the table is shown by number.
std::string ResultName(QXINTRFCRESULT result);
// What the code means, in a few words ("not found").
const char* ResultMeaning(QXINTRFCRESULT result);

// A module's registration failure as an HRESULT that still carries the
// library's code: severity error in FACILITY_ITF, code 0x200 plus the
// QXINTRFCRESULT (0x8004020D for QXINTRFC_REGISTRY_ERROR). Installers and
// regsvr32 read it as the failure it is; the offset keeps it clear of the
// codes COM defines at the bottom of FACILITY_ITF.
constexpr HRESULT kRegistrationFailureBase = static_cast<HRESULT>(0x80040200);

// The library's code that `value` carries in the form above; false for any
// other value (QXINTRFC_OK is never carried: a success is no failure).
bool DecodeRegistrationFailure(HRESULT value, QXINTRFCRESULT& code);

// A value returned by DllRegisterServer/DllUnregisterServer: the product's
// modules return a QXINTRFCRESULT, plain ("QXINTRFC_ACCESS_DENIED (14)") or
// in the failure form above ("0x8004020E (QXINTRFC_ACCESS_DENIED, 14)");
// other COM servers an HRESULT.
std::string RegistrationResultName(HRESULT value);

// The library's code of a registration result in either form: the plain
// code, or the one a failure HRESULT carries; false for any other HRESULT.
bool RegistrationResultCode(HRESULT value, QXINTRFCRESULT& code);

}  // namespace qxreg
