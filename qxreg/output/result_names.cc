#include "qxreg/output/result_names.h"

#include "qxreg/output/system_messages.h"

#include <cstdio>

namespace qxreg {
namespace {

struct ResultRow {
    QXINTRFCRESULT value;
    const char* name;
    const char* meaning;
};

// A code without a row is still reported by its number, as an unknown result.
constexpr ResultRow kResults[] = {
    {QXINTRFC_OK, "QXINTRFC_OK", "success"},
    {QXINTRFC_LOAD_LIBRARY_FAILED, "QXINTRFC_LOAD_LIBRARY_FAILED", "the component's module does not load"},
    {QXINTRFC_ENTRY_POINT_MISSING, "QXINTRFC_ENTRY_POINT_MISSING", "the module has no DllGetClassObject"},
    {QXINTRFC_GETCLASSOBJ_FAILED, "QXINTRFC_GETCLASSOBJ_FAILED", "the module's DllGetClassObject failed"},
    {QXINTRFC_CREATE_INSTANCE_FAILED, "QXINTRFC_CREATE_INSTANCE_FAILED", "the class factory could not create it"},
    {QXINTRFC_NOT_FOUND, "QXINTRFC_NOT_FOUND", "not found"},
    {QXINTRFC_CLSID_TO_TEXT_FAILED, "QXINTRFC_CLSID_TO_TEXT_FAILED", "the class identifier has no text"},
    {QXINTRFC_TEXT_TO_CLSID_FAILED, "QXINTRFC_TEXT_TO_CLSID_FAILED", "not a class identifier text"},
    {QXINTRFC_OBJID_TO_TEXT_FAILED, "QXINTRFC_OBJID_TO_TEXT_FAILED", "the object identifier has no text"},
    {QXINTRFC_BUFFER_TOO_SMALL, "QXINTRFC_BUFFER_TOO_SMALL", "the buffer is too small"},
    {QXINTRFC_INVALID_ARGUMENT, "QXINTRFC_INVALID_ARGUMENT", "an argument is missing or empty"},
    {QXINTRFC_REGISTRY_ERROR, "QXINTRFC_REGISTRY_ERROR", "the registry operation failed"},
    {QXINTRFC_ACCESS_DENIED, "QXINTRFC_ACCESS_DENIED", "access denied"},
    {QXINTRFC_INI_FILE_ERROR, "QXINTRFC_INI_FILE_ERROR", "the INI-file operation failed"},
};

// Takes a plain long so that a QXINTRFCRESULT and an HRESULT can both be looked up.
const ResultRow* Find(long value) {
    for (const ResultRow& row : kResults)
        if (static_cast<long>(row.value) == value) return &row;
    return nullptr;
}

}  // namespace

std::string ResultName(QXINTRFCRESULT result) {
    char text[96];
    const ResultRow* row = Find(result);
    // snprintf cuts text that does not fit and still ends it with a null. If 99 had no row, the
    // result would be "unknown result (99)".
    std::snprintf(text, sizeof text, "%s (%ld)", row ? row->name : "unknown result", static_cast<long>(result));
    return text;
}

const char* ResultMeaning(QXINTRFCRESULT result) {
    const ResultRow* row = Find(result);
    return row ? row->meaning : "unknown result code";
}

bool DecodeRegistrationFailure(HRESULT value, QXINTRFCRESULT& code) {
    const unsigned long bits = static_cast<unsigned long>(value), base = static_cast<unsigned long>(kRegistrationFailureBase);
    // The table's codes are below 0x100, so the low byte is all of it.
    if ((bits & ~0xFFul) != base) return false;
    const ResultRow* row = Find(static_cast<long>(bits & 0xFFul));
    if (!row || row->value == QXINTRFC_OK) return false;
    code = row->value;
    return true;
}

bool RegistrationResultCode(HRESULT value, QXINTRFCRESULT& code) {
    // Failure HRESULTs are negative; the product's plain result codes are small and positive.
    if (value >= 0 && Find(value)) {
        code = static_cast<QXINTRFCRESULT>(value);
        return true;
    }
    return DecodeRegistrationFailure(value, code);
}

std::string RegistrationResultName(HRESULT value) {
    QXINTRFCRESULT code = QXINTRFC_OK;
    if (value >= 0 && Find(value)) return ResultName(static_cast<QXINTRFCRESULT>(value));
    if (!DecodeRegistrationFailure(value, code)) return HresultText(value);
    char text[128];
    std::snprintf(text, sizeof text, "0x%08lX (%s, %ld)", static_cast<unsigned long>(value), Find(code)->name,
                  static_cast<long>(code));
    return text;
}

}  // namespace qxreg
