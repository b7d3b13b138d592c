// ntdll's conversions between a GUID and its text "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}" (upper case on the way out, either case on the way in,
// braces required). ntdll is mapped in every process, so unlike ole32's
// conversions they load nothing. The user-mode headers do not declare them.
#pragma once

#include <windows.h>
#include <winternl.h>

extern "C" {
NTSYSAPI NTSTATUS NTAPI RtlStringFromGUID(REFGUID guid, PUNICODE_STRING text);
NTSYSAPI NTSTATUS NTAPI RtlGUIDFromString(PUNICODE_STRING text, GUID* guid);
}
