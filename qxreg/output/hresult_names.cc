/*
 * Looks up an HRESULT in a fixed table that pairs it with its symbolic name and a short meaning.
 * The whole 32-bit value is compared, so success codes such as S_FALSE are found in the same way
 * as failures. Codes that wrap a Win32 error are written as numbers: 0x8007007E is facility 7 with
 * error 126, ERROR_MOD_NOT_FOUND. They need the cast because the literal is unsigned and too large
 * for the signed HRESULT, which brace initialisation would refuse as narrowing.
 */
#include "qxreg/output/hresult_names.h"

#include <olectl.h>
#include <winerror.h>

namespace qxreg {
namespace {

// What creating a COM object and calling a module's registration entry
// points give back, first of all when something is missing.
constexpr HresultRow kHresults[] = {
    {S_OK, "S_OK", "success"},
    {S_FALSE, "S_FALSE", "success, with nothing done"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "class not registered"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB", "the registration could not be read"},
    {REGDB_E_IIDNOTREG, "REGDB_E_IIDNOTREG", "interface not registered"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "the module does not serve this class"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "the class cannot be aggregated"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "COM is not initialised on this thread"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "the class's in-process server was not found"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "the class's in-process server is not a loadable module"},
    {CO_E_APPNOTFOUND, "CO_E_APPNOTFOUND", "the class's server application was not found"},
    {CO_E_SERVER_EXEC_FAILURE, "CO_E_SERVER_EXEC_FAILURE", "the server application failed to start"},
    {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE", "COM was initialised with another threading model"},
    {E_NOINTERFACE, "E_NOINTERFACE", "the object does not offer the interface asked for"},
    {E_NOTIMPL, "E_NOTIMPL", "not implemented"},
    {E_POINTER, "E_POINTER", "a pointer argument is null"},
    {E_ABORT, "E_ABORT", "aborted"},
    {E_FAIL, "E_FAIL", "unspecified failure"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "an argument is not valid"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "access denied (also the platform's answer to a server path that is wrong)"},
    {E_HANDLE, "E_HANDLE", "a handle is not valid"},
    {static_cast<HRESULT>(0x8007007E), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)", "the module was not found"},
    {static_cast<HRESULT>(0x8007007F), "HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)", "an entry point is missing"},
    {static_cast<HRESULT>(0x80070002), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", "a file was not found"},
    {static_cast<HRESULT>(0x800700C1), "HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)", "not a module of this platform"},
    {static_cast<HRESULT>(0x8007045A), "HRESULT_FROM_WIN32(ERROR_DLL_INIT_FAILED)",
     "the module's initialisation failed"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB", "the type library could not be registered"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS", "the classes could not be registered"},
};

}  // namespace

// The row has static storage: the pointer stays valid while the program runs and is not for the
// caller to free. The search stops at the first match, so a second row with the same value would
// never be returned.
const HresultRow* FindHresult(HRESULT value) {
    for (const HresultRow& row : kHresults)
        if (row.value == value) return &row;
    // An ordinary answer, since the table holds only a selection of codes; callers test for null
    // before they read the name or meaning.
    return nullptr;
}

}  // namespace qxreg
