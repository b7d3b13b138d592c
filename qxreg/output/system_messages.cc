/*
 * Turns error codes into text that starts with the number and adds words in parentheses when some
 * are found. HresultText goes from the specific to the general: the named table first, then the
 * Win32 wording for failures of that facility, then the platform's message for the whole value.
 * Exception codes have a small table of their own.
 */
#include "qxreg/output/system_messages.h"

#include "qxreg/output/hresult_names.h"

#include <cstdio>

namespace qxreg {
namespace {

// FormatMessageA's text without the line break it ends with; empty if it has none.
std::string PlatformText(DWORD code) {
    char text[512];
    // With no arguments passed, inserts such as %1 must be left as they are. The call returns 0
    // when it fails, also when the message does not fit the buffer, and the result is then empty.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

struct ExceptionRow {
    DWORD code;
    const char* name;
};

constexpr ExceptionRow kExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
    {EXCEPTION_IN_PAGE_ERROR, "in-page error"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "non-continuable exception"},
    {0xC0000409, "stack buffer overrun"},
};

}  // namespace

std::string Win32ErrorText(DWORD error) {
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
    std::string text = PlatformText(error);
    return text.empty() ? number : std::string(number) + " (" + text + ")";
}

// Unless the table names it, 0x80070005 has the Win32 facility and code 5, so it reads "0x80070005
// (error 5 (...))".
std::string HresultText(HRESULT value) {
    char number[32];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(value));
    if (const HresultRow* row = FindHresult(value)) return std::string(number) + " (" + row->name + ": " + row->meaning + ")";
    // A platform error carried as an HRESULT: its number and words.
    if (HRESULT_FACILITY(value) == FACILITY_WIN32 && FAILED(value))
        return std::string(number) + " (" + Win32ErrorText(HRESULT_CODE(value)) + ")";
    std::string text = PlatformText(static_cast<DWORD>(value));
    return text.empty() ? number : std::string(number) + " (" + text + ")";
}

const char* ExceptionName(DWORD code) {
    for (const ExceptionRow& row : kExceptions)
        if (row.code == code) return row.name;
    // Callers must check for null before using the name as text.
    return nullptr;
}

}  // namespace qxreg
